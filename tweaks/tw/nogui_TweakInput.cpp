// The mouse, wheel and keyboard rows: most go through SystemParametersInfoW, each backed up
// by the registry values in which Windows (and Wine) keep the setting.
#include "tweaks/tw/nogui_TweakRowKit.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/quib_REG.h"
#include "platform/SystemParametersUser.h"
#include "tweaks/framework/nogui_TweakWrites.h"

namespace TW = TweakWrites;
using namespace TweakRowKit;

namespace TweakRows {

namespace {

// Fills the controls of the input page from the system's current settings and carries the user's
// choices back. AddInput binds most rows to a pair of functions: a getter that turns a setting
// into control states, and a setter that reads the same controls and turns them into a value.
// Setters that make a system call go through backedCall, while the blink rate is written as
// registry text inside TW::Guarded. The two button swap rows need no functions and carry their
// values as row data.
const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
const QString kMouse = QStringLiteral("Control Panel\\Mouse");

// Backup entries for the values that keep a setting, then the call (once, whatever the
// number of entries), only when every entry was written.
template <typename F>
void backedCall(TTweakSettings& s, std::initializer_list<TW::Loc> places, F call) {
  bool all = true;
  // Guarded stands left of && so that a failed entry does not keep the remaining places from being
  // tried. It gets no writer here because the system call does the writing afterwards.
  for (const TW::Loc& l : places)
    all = TW::Guarded(s.backupfile, l, nullptr) && all;
  if (all)
    call();
}

TW::Loc desk(const char* name) { return {HKCU, kDesktop, QLatin1String(name)}; }
TW::Loc mouse(const char* name) { return {HKCU, kMouse, QLatin1String(name)}; }

// The buttons as their captions say: one screen per notch, three lines (Windows' own number),
// a number of the user's.
void getWheel(TTweakSettings& s, const TTweakRow& r, bool) {
  win::UINT lines = 0;
  TTweakControl& group = s[TTweakSettings::Controls(r).first()];
  // The group's value is the index of the chosen button, 0 to 2. When the query fails the third
  // button is chosen and its number stays as it was.
  if (!win::SystemParametersInfoUser(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
    group.value = 2;
    return;
  }
  // Page scrolling is the largest unsigned number, so it has to be sorted out before the line
  // counts. Other values with the top bit set, such as 0x80000000, turn negative in the cast and
  // count as a page too.
  if (lines == win::WHEEL_PAGESCROLL || qint32(lines) < 0) {
    group.value = 0;
  } else if (lines == 3) {
    group.value = 1;
    s[QLatin1String(r.spin)].value = 3;
  } else {
    group.value = 2;
    // The cap is applied while the number is still unsigned and matches the field's upper limit:
    // 20000 lines show as 9999.
    s[QLatin1String(r.spin)].value = int(qMin<win::UINT>(lines, 9999));
  }
}

void setWheel(TTweakSettings& s, const TTweakRow& r) {
  const int button = s[TTweakSettings::Controls(r).first()].value;
  // The reverse of getWheel: button 0 gives the page constant, button 1 gives 3, and button 2 with
  // 5 in the field gives 5.
  const win::UINT lines = button == 0 ? win::WHEEL_PAGESCROLL : button == 1 ? 3u : win::UINT(s[QLatin1String(r.spin)].value);
  backedCall(s, {desk("WheelScrollLines")}, [lines] {
    win::SystemParametersInfoUser(win::SPI_SETWHEELSCROLLLINES, lines, nullptr, win::SPIF_UPDATEINIFILE);
  });
}

void getTimeout(TTweakSettings& s, const TTweakRow& r, bool) {
  win::DWORD v = 0;
  // A failed query leaves the control alone. The limit is the same 9999 that AddInput sets as the
  // row's upper bound, so change both together.
  if (win::SystemParametersInfoUser(win::SPI_GETACTIVEWNDTRKTIMEOUT, 0, &v, 0))
    s[QLatin1String(r.control)].value = int(qMin<win::DWORD>(v, 9999));
}

// Windows keeps the delay as ActiveWndTrkTimeout, Wine reads ActiveWndTrackTimeout: both are
// written, each backed up.
void setTimeout(TTweakSettings& s, const TTweakRow& r) {
  const win::UINT v = win::UINT(s[QLatin1String(r.control)].value);
  backedCall(s, {desk("ActiveWndTrkTimeout"), desk("ActiveWndTrackTimeout")}, [v] {
    win::SystemParametersInfoUser(win::SPI_SETACTIVEWNDTRKTIMEOUT, v, nullptr, win::SPIF_UPDATEINIFILE);
  });
}

void getTracking(TTweakSettings& s, const TTweakRow& r, bool) {
  int on = 0;
  if (win::SystemParametersInfoUser(win::SPI_GETACTIVEWINDOWTRACKING, 0, &on, 0))
    s[QLatin1String(r.control)].checked = on != 0;
  // Cleared so that the second answer cannot carry over the first. The queries are independent: if
  // one fails, only its own box keeps its state.
  on = 0;
  if (win::SystemParametersInfoUser(win::SPI_GETACTIVEWNDTRKZORDER, 0, &on, 0))
    s[QLatin1String(r.spin)].checked = on != 0;
}

void setTracking(TTweakSettings& s, const TTweakRow& r) {
  const bool track = s.On(QLatin1String(r.control));
  const bool front = s.On(QLatin1String(r.spin));
  const auto call = [=] {
    // The flag travels in the pointer argument itself, 1 for on and null for off. The address of a
    // bool would be non-null and so mean on in both cases.
    win::SystemParametersInfoUser(win::SPI_SETACTIVEWINDOWTRACKING, 0, track ? reinterpret_cast<void*>(1) : nullptr,
                                  win::SPIF_UPDATEINIFILE);
    win::SystemParametersInfoUser(win::SPI_SETACTIVEWNDTRKZORDER, 0, front ? reinterpret_cast<void*>(1) : nullptr,
                                  win::SPIF_UPDATEINIFILE);
  };
  // Both flags live in UserPreferencesMask, so they share one set of backup entries, and neither
  // is set if an entry fails.
  backedCall(s, {desk("UserPreferencesMask"), mouse("ActiveWindowTracking")}, call);
}

void getBlink(TTweakSettings& s, const TTweakRow& r, bool) {
  const QString text = TW::Text(desk("CursorBlinkRate")).trimmed();
  TTweakControl& box = s[QLatin1String(r.control)];
  bool ok = false;
  qint64 v = text.toLongLong(&ok);
  // Missing, empty or not a number: Windows blinks at 530 ms.
  if (!ok)
    v = 530;
  // "-1" is Windows' own "no blinking".
  if (v > 10000 || v < 0) {
    // The 9999999 that setBlink writes for an unchecked box lands here. The spin value is not
    // touched, so the slider keeps its position.
    box.checked = false;
  } else {
    // Rates from 2501 to 10000 still count as blinking but are shown at the slider's end: 4000
    // becomes 2500.
    box.checked = true;
    s[QLatin1String(r.spin)].value = int(qBound<qint64>(0, v, qint64(2500)));
  }
}

void setBlink(TTweakSettings& s, const TTweakRow& r) {
  const QString text = s.On(QLatin1String(r.control)) ? QString::number(s[QLatin1String(r.spin)].value)
                                                       : QStringLiteral("9999999");
  TW::Guarded(s.backupfile, desk("CursorBlinkRate"), [&](win::HKEY root, const QString& key, const QString& name) {
    // The value's present type is looked up and handed on with the new text.
    TW::PutText(root, key, name, text, TW::TypeOf(root, key, name));
  });
}

void getCaret(TTweakSettings& s, const TTweakRow& r, bool) {
  win::DWORD v = 1;
  if (win::SystemParametersInfoW(win::SPI_GETCARETWIDTH, 0, &v, 0))
    s[QLatin1String(r.control)].value = int(qBound<win::DWORD>(1, v, 10));
}

void setCaret(TTweakSettings& s, const TTweakRow& r) {
  const win::UINT v = win::UINT(s[QLatin1String(r.control)].value);
  backedCall(s, {desk("CaretWidth")}, [v] {
    win::SystemParametersInfoW(win::SPI_SETCARETWIDTH, v, nullptr, win::SPIF_UPDATEINIFILE);
  });
}

} // namespace

void AddInput(QList<TTweakRow>& t) {
  using enum Read;
  using K = Kind;
  const char* I = "INPUT";
  t << row(I, "RadioButton_WheelScrollLines0|RadioButton_WheelScrollLines1|RadioButton_WheelScrollLines2", Ctl::Radio,
           HKCU, D, "WheelScrollLines", Custom, 1, K::Custom, {})
           .With("AdvSpinEdit_WheelScrollLines", 3, 1, 9999).Own(getWheel, setWheel);
  t << chkS(I, "CheckBox_SwapMouseButtons", HKCU, "Control Panel\\Mouse", "SwapMouseButtons", Text, "1", 0, K::Guarded, T("0"), T("1"));
  // The same setting under the .DEFAULT user, whose profile applies at the logon screen and not to
  // the current user.
  t << chkS(I, "CheckBox_SwapMouseButtons_Anmeldung", HKU, ".DEFAULT\\Control Panel\\Mouse", "SwapMouseButtons", Text, "1", 0, K::Guarded, T("0"), T("1"));
  {
    TTweakRow r = row(I, "AdvSpinEdit_ActiveWndTrkTimeout", Ctl::Spin, HKCU, D, "ActiveWndTrkTimeout", Custom, 0, K::Custom, {});
    r.lo = 0;
    r.hi = 9999;
    t << r.Own(getTimeout, setTimeout);
  }
  {
    TTweakRow r = chk(I, "CheckBox_ActiveWindowTracking", HKCU, D, "UserPreferencesMask", Custom, 0, 0, K::Custom, None, None);
    // The spin name holds a second check box here, which lets getTracking and setTracking reach
    // both boxes from one row.
    r.spin = "CheckBox_ActiveWindowTracking_BringToFront";
    r.spinDef = 0;
    t << r.Own(getTracking, setTracking);
  }
  t << chk(I, "CheckBox_CursorBlinkRate", HKCU, D, "CursorBlinkRate", Custom, 0, 1, K::Custom, None, None)
           .With("TrackBar_CursorBlinkRate", 530, 0, 2500).Own(getBlink, setBlink);
  {
    TTweakRow r = row(I, "AdvSpinEdit_CaretWidth", Ctl::Spin, HKCU, D, "CaretWidth", Custom, 1, K::Custom, {});
    r.lo = 1;
    r.hi = 10;
    t << r.Own(getCaret, setCaret);
  }
}

} // namespace TweakRows
