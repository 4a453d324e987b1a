/*
 * Rates a drive in stages that build on each other: detect solid-state drives, pick out raw
 * figures, fix a scale per attribute, rate each attribute against its threshold, then combine the
 * ratings into health and performance. If that gives nothing above zero, a second method rates
 * values without thresholds. Deductions for failed attributes and reallocated sectors come last,
 * since the earlier stages would overwrite them. Read_SmartValues must have run before, because it
 * resets the ratings and states per attribute.
 */
#include "drivetools/smart/nogui_SmartEval.h"
#include "drivetools/smart/nogui_SmartAta.h"
#include "drivetools/smart/nogui_SmartDrives.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"

#include <algorithm>

namespace nogui_SmartEval {
namespace {

using nogui_SmartDrives::RoundHalfEven;

bool oneOf(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Condition of an entry: how far the value stands above the threshold on the entry's scale.
// Without a usable scale (no norm, or a threshold not below it) only above/below counts.
int condition(int v, int t, int norm) {
  if (v <= t)
    return 0;
  if (norm <= t)
    return 100;
  // With value 80, threshold 50 and norm 100 this is 100 - 20 * 100 / 50 = 60. A value above the
  // norm would exceed 100 and is clamped.
  return int(std::clamp<qint64>(100 - RoundHalfEven(double(norm - v) * 100.0 / double(norm - t)), 0, 100));
}

// Mode 3 counts a lowest rating of 50 or less twice: 100, 100 and 40 give (240 + 40) / 4 = 70
// instead of 80. Without any rated attribute, mode 2 returns the starting value of lowest, the
// others 0.
int resultOf(int mode, qint64 sum, int lowest, int n) {
  switch (mode) {
  case 2: return lowest;
  case 3:
    if (n == 0) return 0;
    if (lowest > 50 || n == 1) return int(RoundHalfEven(double(sum) / n));
    return int(RoundHalfEven(double(sum + lowest) / (n + 1)));
  default: return n > 0 ? int(RoundHalfEven(double(sum) / n)) : 0;
  }
}

} // namespace

// Texts that match none of the names leave the defaults in place. Note that the third tolerance
// button maps to 4 and the fourth to 3.
Settings ReadSettings() {
  Settings s;
  const QString mode = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
      QStringLiteral("RadioButton_Optionen_Calculation_Default-RadioButton_Optionen_Calculation_Lowest"));
  if (mode.compare(u"RadioButton_Optionen_Calculation_Lowest", Qt::CaseInsensitive) == 0) s.mode = 2;
  else if (mode.compare(u"RadioButton_Optionen_Calculation_Default", Qt::CaseInsensitive) == 0) s.mode = 3;
  const QString tol = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
      QStringLiteral("RadioButton_Optionen_Calculation_Toleranz1-RadioButton_Optionen_Calculation_Toleranz4"));
  if (tol.compare(u"RadioButton_Optionen_Calculation_Toleranz2", Qt::CaseInsensitive) == 0) s.tolerance = 2;
  else if (tol.compare(u"RadioButton_Optionen_Calculation_Toleranz3", Qt::CaseInsensitive) == 0) s.tolerance = 4;
  else if (tol.compare(u"RadioButton_Optionen_Calculation_Toleranz4", Qt::CaseInsensitive) == 0) s.tolerance = 3;
  return s;
}

// Class 3 counts towards health, 4 towards performance, 5 towards both and 2 towards neither.
// Unlisted ids get 0 and count towards health only if they have a threshold.
int Get_SmartAttributeClass(int id) {
  if (oneOf(id, {1, 2, 7, 8, 183, 184, 188, 195, 203, 204})) return 5;
  if (oneOf(id, {3, 5, 10, 11, 13, 174, 178, 179, 180, 187, 191, 192, 198, 200, 205, 220, 221, 231, 232, 233})) return 3;
  if (oneOf(id, {199, 201, 209})) return 4;
  if (oneOf(id, {4, 9, 12, 171, 172, 175, 176, 177, 181, 182, 190, 193, 194, 196, 197, 202, 206, 225, 241, 242})) return 2;
  return 0;
}

void Evaluate_Smart(TTreeData_SMART& d) { Evaluate_Smart(d, ReadSettings()); }

void Evaluate_Smart(TTreeData_SMART& d, const Settings& settings) {
  d.Health = d.Performance = d.Temperature = d.LowestPercent = -1;
  d.EvaluatedAttributes = d.ReallocatedSectors = d.AttributesFailed = d.AttributesWarnings = d.AttributeCount = 0;
  d.PowerCycles = d.PowerOnHours = 0;
  const int count = nogui_SmartDrives::Count_SmartAttributes(d);
  d.AttributeCount = count;

  const QString identifyModel = QString::fromLatin1(reinterpret_cast<const char*>(d.IdentifyData.data() + 54),
                                                    qstrnlen(reinterpret_cast<const char*>(d.IdentifyData.data() + 54), 40)).toUpper();
  const QString model = d.Model.toUpper();
  const auto ssdHit = [&] {
    d.IsSSD = true;
    d.Temperature = -1;
  };
  if (model.contains(u"OCZ") || identifyModel.contains(u"OCZ")) ssdHit();
  if (model.contains(u"SSD") || identifyModel.contains(u"SSD")) ssdHit();
  // Attribute ids are consulted only when neither model text gave a hit. IsSSD is not reset here,
  // so once set it stays with the record.
  if (!d.IsSSD && count > 0)
    for (int k = 0; k < count; ++k)
      if (oneOf(d.AttrId(k), {177, 178, 179, 232, 233})) {
        ssdHit();
        break;
      }

  for (int k = 0; k < count; ++k) {
    const int id = d.AttrId(k);
    const std::uint64_t raw = nogui_SmartAta::Get_RawValue48(d.AttrRaw(k), 5);
    if (id == 194 && !d.IsSSD) d.Temperature = d.AttrRaw(k)[0];
    else if (id == 5) d.ReallocatedSectors = std::int32_t(std::uint32_t(raw & 0xffffffffu));
    else if (id == 12) d.PowerCycles = std::int64_t(raw);
    else if (id == 9) d.PowerOnHours = std::int64_t(raw & 0xffffffffu);
  }
  // Attribute 190 only stands in when 194 supplied no temperature.
  if (d.Temperature < 0)
    for (int k = 0; k < count; ++k)
      if (d.AttrId(k) == 190 && !d.IsSSD) d.Temperature = d.AttrRaw(k)[0];
  // A reading of 0 or 1 counts as no sensor. A drive that has attributes but no temperature is
  // then treated as solid-state, which also affects the choice of attributes below.
  if (d.Temperature <= 1) d.Temperature = -1;
  if (d.Temperature == -1 && count > 0) d.IsSSD = true;

  // The scale is guessed once and then kept. A value of 120 gives the norm 200; if it later fell
  // to 95, a fresh guess of 100 would make the worse value look better.
  if (!d.NormsSet) {
    for (int k = 0; k < count; ++k) {
      const int v = d.AttrValue(k), t = d.AttrThreshold(k);
      d.AttrNorm[k] = (v > 200 || t > 200) ? 253 : (v > 100 || t > 100) ? 200 : 100;
    }
    d.NormsSet = true;
  }

  for (int k = 0; k < count; ++k) {
    const int id = d.AttrId(k), v = d.AttrValue(k), w = d.AttrWorst(k), t = d.AttrThreshold(k);
    // Temperatures are not ratings, and without a threshold there is nothing to compare with; such
    // entries keep -1 and are skipped by the first passes.
    if (t <= 0 || id == 190 || id == 194) continue;
    d.EvaluatedAttributes += 1;
    d.AttrPercent[k] = condition(v, t, d.AttrNorm[k]);
    if (v > t) d.AttrState[k] = 1;
    // State 3 means the worst value once reached the threshold. The check of the current value
    // comes afterwards so that state 2, failed now, takes precedence.
    if (w <= t) {
      d.AttrState[k] = 3;
      d.AttributesWarnings += 1;
    }
    if (v <= t) {
      d.AttrState[k] = 2;
      d.AttributesFailed += 1;
    }
  }

  const bool leaveOutSpecial = d.IsSSD || model.startsWith(u"ST");
  // Combines the ratings for health or performance. For ids 1, 3, 7 and 195 the tolerance softens
  // or drops the rating, but an attribute with state 2 or 3 is always included.
  const auto pass = [&](bool health) {
    qint64 sum = 0;
    int lowest = 100, n = 0;
    for (int k = 0; k < count; ++k) {
      const int id = d.AttrId(k), t = d.AttrThreshold(k), cls = Get_SmartAttributeClass(id);
      bool include = !(leaveOutSpecial && oneOf(id, {1, 7, 195}));
      const bool taken = health ? (cls == 3 || cls == 5 || (cls == 0 && t > 0)) : (cls == 4 || cls == 5);
      if (!taken || d.AttrPercent[k] == -1) continue;
      int p = d.AttrPercent[k];
      if (oneOf(id, {1, 3, 7, 195})) {
        if (settings.tolerance == 3) include = false;
        // Tolerance 1 halves the distance to 100 from 50 upwards and multiplies by 1.5 below: 60
        // becomes 80 and 40 becomes 60. Both formulas meet at 75 for 50, so there is no jump.
        if (settings.tolerance == 1 && p > 0 && p < 100)
          p = int(p >= 50 ? RoundHalfEven(100 - (100 - p) / 2.0) : RoundHalfEven(p * 1.5));
        if (settings.tolerance == 2 && p > 0 && p < 100)
          p = int(p >= 50 ? RoundHalfEven(100 - (100 - p) / 4.0) : RoundHalfEven(p * 1.75));
        if (d.AttrState[k] != 1) include = true;
        if (d.AttrPercent[k] == 100) {
          include = true;
          p = 100;
        }
      }
      if (!include) continue;
      n += 1;
      // The lowest rating is taken before the tolerance is applied, so mode 2 and LowestPercent
      // show the unsoftened figure.
      lowest = std::min(lowest, d.AttrPercent[k]);
      sum += p;
    }
    const int result = resultOf(settings.mode, sum, lowest, n);
    if (count > 0) {
      (health ? d.Health : d.Performance) = result;
      if (d.LowestPercent == -1 || d.LowestPercent > lowest) d.LowestPercent = lowest;
    }
  };
  pass(true);
  pass(false);
  // Good health with no usable performance rating gives 100, so the performance fallback below
  // runs only when the first health result was not above zero.
  if (d.Performance <= 0 && d.Health > 0) d.Performance = 100;

  // Rates attributes with threshold 0 by their share of the norm: value 90 on a norm of 200 gives
  // 45. If none qualifies, the result is 100.
  const auto fallback = [&](bool health) {
    qint64 sum = 0;
    int lowest = 100, n = 0;
    for (int k = 0; k < count; ++k) {
      const int id = d.AttrId(k), v = d.AttrValue(k), t = d.AttrThreshold(k), cls = Get_SmartAttributeClass(id);
      const bool taken = health ? (cls == 3 || cls == 5) : (cls == 4 || cls == 5);
      if (!taken || (d.AttrPercent[k] != 0 && d.AttrPercent[k] != -1) || t != 0 || v <= 0) continue;
      if (leaveOutSpecial && oneOf(id, {1, 7, 195, 198, 199})) continue;
      const int norm = d.AttrNorm[k];
      const int p = norm > 0 ? int(std::clamp<qint64>(RoundHalfEven(double(v) / norm * 100.0), 0, 100)) : 100;
      d.AttrPercent[k] = p;
      n += 1;
      lowest = std::min(lowest, p);
      sum += p;
    }
    int result = resultOf(settings.mode, sum, lowest, n);
    std::int32_t& target = health ? d.Health : d.Performance;
    target = result;
    if (d.LowestPercent == -1 || d.LowestPercent > lowest) d.LowestPercent = lowest;
    if (n == 0 || target <= 0) target = 100;
  };
  if (d.Health <= 0 && count > 0) fallback(true);
  if (d.Performance <= 0 && count > 0) fallback(false);

  // Each failed attribute halves the figures its class counts for, so two of them take a health of
  // 80 to 40 and then 20.
  for (int k = 0; k < count; ++k) {
    if (d.AttrThreshold(k) <= 0 || d.AttrState[k] != 2) continue;
    const int cls = Get_SmartAttributeClass(d.AttrId(k));
    if (cls == 5 || cls == 3) d.Health = std::int32_t(RoundHalfEven(d.Health / 2.0));
    if (cls == 5 || cls == 4) d.Performance = std::int32_t(RoundHalfEven(d.Performance / 2.0));
  }
  // A drive with reallocated sectors is never shown at full health.
  if (d.Health >= 100 && d.ReallocatedSectors > 0) d.Health = 99;
}

} // namespace nogui_SmartEval
