/*
 * Answers Windows storage control requests with commands sent to the host's disks. open() turns a
 * drive or SCSI port path into a handle number in a table guarded by g_lock, and control() looks
 * the handle up and picks a request layout by its code. Each layout function decodes its buffer
 * into an ATA task file, lets permittedDataLength() decide whether the command may pass, runs it
 * through send() and writes the reply back in the same layout. Failures return false with the
 * reason in the Windows last error.
 */
#include "platform/StorageDevices.h"
#include "platform/ErrnoCodes.h"
#include "platform/host/HostDevices.h"
#include "platform/host/SgIo.h"
#include "platform/WinFile.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::StorageDevices {
namespace {

// Handles count up from here in steps of 4 and are not reused after close().
constexpr std::intptr_t kFirstHandle = 0x7A000000;

// What a handle stands for, in one of two shapes: a drive has disk and device set, a SCSI port has
// only portDisks and opens the addressed disk anew for each request.
struct Open {
  bool scsiPort = false;
  HostDevices::BlockDisk disk;                // a physical drive
  QList<HostDevices::BlockDisk> portDisks;    // the disks of a SCSI host
  std::shared_ptr<SgIo::Device> device;       // a physical drive's, opened with the handle
};

QMutex g_lock;
// Shared pointers, so a request still running keeps its entry alive when close() takes it out of
// the table.
QHash<std::intptr_t, std::shared_ptr<Open>> g_open;
std::intptr_t g_next = kFirstHandle;

// Returns false so that a failing check can set the error and leave in one statement.
bool fail(win::DWORD error) {
  win::SetLastError(error);
  return false;
}

win::DWORD errorOfOpen(int posixError) {
  return platform::codeOfErrno(posixError, win::ERROR_FILE_NOT_FOUND, win::ERROR_FILE_NOT_FOUND);
}

// Copied by memcpy because the caller's buffer may have any alignment. The helpers check no
// bounds: each request function compares the buffer sizes before using them.
quint32 u32(const void* base, int offset) {
  quint32 v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, 4);
  return v;
}
quint16 u16(const void* base, int offset) {
  quint16 v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, 2);
  return v;
}
quint8 u8(const void* base, int offset) { return static_cast<const quint8*>(base)[offset]; }
void put32(void* base, int offset, quint32 v) { std::memcpy(static_cast<char*>(base) + offset, &v, 4); }

// Disks on other transports are still listed and can be opened, but send() turns their commands
// down as not supported.
bool speaksAta(const HostDevices::BlockDisk& disk) {
  return disk.transport == u"ata" || disk.transport == u"scsi" || disk.transport == u"usb";
}

// The data a permitted command returns, in bytes; -1 when the command may not pass.
int permittedDataLength(const SgIo::TaskFile& tf) {
  if (tf.command == 0xEC)
    return 512;
  // A list of what may pass, not of what is barred: a command or feature that is not named here
  // gives -1 and never reaches a disk.
  if (tf.command != 0xB0 || tf.lbaMid != 0x4F || tf.lbaHigh != 0xC2)
    return -1;
  switch (tf.features) {
  case 0xD8: return 0;
  case 0xD0:
  case 0xD1: return 512;
  // The length follows from the sector count, so a count of 3 gives 1536 bytes. A count of 0 is
  // refused, since it would name no data to return.
  case 0xD5: return tf.count > 0 ? tf.count * 512 : -1;
  default: return -1;
  }
}

// Sends one checked command; on success *data holds exactly the command's data.
bool send(SgIo::Device& device, const HostDevices::BlockDisk& disk, const QByteArray& cdb, int dataLength,
          int timeoutSeconds, QByteArray* data) {
  if (!speaksAta(disk))
    return fail(ERROR_NOT_SUPPORTED);
  SgIo::Command command;
  command.cdb = cdb;
  command.dataInLength = dataLength;
  // Limited before the multiplication, so it cannot overflow: 0 becomes 1000 ms and 300 becomes
  // 120000 ms. A huge unsigned value that turned negative in the caller's cast also ends at one
  // second.
  command.timeoutMs = qBound(1, timeoutSeconds, 120) * 1000;
  const SgIo::Reply reply = device.execute(command);
  switch (reply.status) {
  case SgIo::Status::Ok: break;
  case SgIo::Status::TimedOut: return fail(ERROR_SEM_TIMEOUT);
  case SgIo::Status::Aborted:
  case SgIo::Status::IoError: return fail(ERROR_IO_DEVICE);
  }
  // A short reply is an error, not a partial success, because the callers copy dataLength bytes
  // without looking at the size again.
  if (reply.data.size() < dataLength)
    return fail(ERROR_IO_DEVICE);
  *data = reply.data.left(dataLength);
  return true;
}

// *error is written only on failure; a null result is the sign to read it.
std::shared_ptr<SgIo::Device> openDisk(const HostDevices::BlockDisk& disk, win::DWORD* error) {
  int posixError = 0;
  std::shared_ptr<SgIo::Device> device = SgIo::open(disk, &posixError);
  if (!device)
    *error = errorOfOpen(posixError);
  return device;
}

bool ataPassThrough(Open& o, const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) {
  // The fixed part of the request, which must also state this size in its first field. Checking
  // both sizes against it covers every fixed offset read or written below.
  constexpr int kHeader = 40;
  if (!in || !out || inSize < kHeader || outSize < kHeader || u16(in, 0) != kHeader)
    return fail(win::ERROR_INVALID_PARAMETER);
  SgIo::TaskFile tf;
  tf.features = u8(in, 32);
  tf.count = u8(in, 33);
  tf.lbaLow = u8(in, 34);
  tf.lbaMid = u8(in, 35);
  tf.lbaHigh = u8(in, 36);
  tf.device = u8(in, 37);
  tf.command = u8(in, 38);
  // Decided before the disk is touched; the result also sets how much room the output buffer
  // needs.
  const int length = permittedDataLength(tf);
  if (length < 0)
    return fail(ERROR_NOT_SUPPORTED);
  const quint32 offset = u32(in, 20);
  const bool dataIn = (u16(in, 2) & 2) != 0;
  // The data must fit behind the header: 512 bytes at offset 40 need an outSize of at least 552.
  // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass.
  if (length > 0 && (!dataIn || u32(in, 8) < quint32(length) || offset < kHeader || quint64(offset) + length > outSize))
    return fail(win::ERROR_INVALID_PARAMETER);
  QByteArray data;
  // The CDB is built anew from the decoded task file, so only the checked fields reach the disk.
  if (!send(*o.device, o.disk, SgIo::ataCdb16(tf, length > 0), length, int(u32(in, 12)), &data))
    return false;
  // Both pointers may name the same buffer or overlapping ones, hence memmove. Every input field
  // has been read by now and may be overwritten.
  if (out != in)
    std::memmove(out, in, kHeader);
  // The length really returned, which may be smaller than the one the caller offered.
  put32(out, 8, quint32(length));
  auto* task = static_cast<quint8*>(out) + 32;
  task[0] = 0;     // error register
  task[6] = 0x50;  // status: ready, seek complete
  if (length)
    std::memcpy(static_cast<char*>(out) + offset, data.constData(), size_t(length));
  *returned = length ? offset + quint32(length) : quint32(kHeader);
  return true;
}

bool scsiPassThrough(Open& o, const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) {
  constexpr int kHeader = 44;
  if (!in || !out || inSize < kHeader || outSize < kHeader || u16(in, 0) != kHeader)
    return fail(win::ERROR_INVALID_PARAMETER);
  // Only these two lengths are decoded. The CDB starts at offset 28, so even 16 bytes end at 44,
  // inside the header whose size was checked above.
  const int cdbLength = u8(in, 6);
  if (cdbLength != 12 && cdbLength != 16)
    return fail(ERROR_NOT_SUPPORTED);
  const QByteArray cdb(static_cast<const char*>(in) + 28, cdbLength);
  SgIo::TaskFile tf;
  // The request has to be an ATA command wrapped in a CDB; plain SCSI commands are refused. So is
  // a 16-byte CDB with the lowest bit of its byte 1 set.
  if (!SgIo::decodeAtaCdb(cdb, &tf) || (cdbLength == 16 && (u8(in, 28 + 1) & 1)))
    return fail(ERROR_NOT_SUPPORTED);
  const int length = permittedDataLength(tf);
  // The CDB's own protocol and direction must say what the command does.
  const quint8 flags = u8(in, 28 + 2);
  const bool cdbDataIn = tf.protocol == 4 && (flags & 0x08) && (flags & 0x03);
  // Needed because the caller's own CDB is sent on, unlike in ataPassThrough(). Three cases are
  // refused: a command not permitted, one with data whose CDB does not announce data coming in,
  // and one without data whose protocol is not 3.
  if (length < 0 || (length > 0 && !cdbDataIn) || (length == 0 && tf.protocol != 3))
    return fail(ERROR_NOT_SUPPORTED);
  const quint32 offset = u32(in, 20);
  // The request's direction, length and offset must agree with the command too. With the smallest
  // offset, 44, a 512-byte reply needs an outSize of 556.
  if (length > 0 && (u8(in, 8) != 1 || u32(in, 12) < quint32(length) || offset < kHeader ||
                     quint64(offset) + length > outSize))
    return fail(win::ERROR_INVALID_PARAMETER);
  QByteArray data;
  if (!send(*o.device, o.disk, cdb, length, int(u32(in, 16)), &data))
    return false;
  if (out != in)
    std::memmove(out, in, kHeader);
  static_cast<quint8*>(out)[2] = 0;  // SCSI status: good
  put32(out, 12, quint32(length));
  if (length)
    std::memcpy(static_cast<char*>(out) + offset, data.constData(), size_t(length));
  *returned = length ? offset + quint32(length) : quint32(kHeader);
  return true;
}

bool miniport(Open& o, const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) {
  // The input is a 28-byte header followed by its parameters. 60 bytes reach past the last input
  // field used, the target at offset 40; the output needs 44 for its fixed part.
  if (!in || !out || inSize < 60 || outSize < 44 || u32(in, 0) != 28 || std::memcmp(static_cast<const char*>(in) + 4, "SCSIDISK", 8) != 0)
    return fail(win::ERROR_INVALID_PARAMETER);
  // Preset with the values the 0xB0 requests share; the switch then changes only what differs.
  SgIo::TaskFile tf;
  tf.device = 0xA0;
  tf.lbaMid = 0x4F;
  tf.lbaHigh = 0xC2;
  tf.command = 0xB0;
  tf.count = 1;
  tf.lbaLow = 1;
  switch (u32(in, 16)) {
  // Starts from an empty task file, since the preset address bytes belong to command 0xB0 alone.
  case 0x1B0501: tf = {}; tf.command = 0xEC; tf.count = 1; tf.device = 0xA0; break;
  case 0x1B0502: tf.features = 0xD0; break;
  case 0x1B0503: tf.features = 0xD1; break;
  case 0x1B0504: tf.features = 0xD8; tf.count = 0; break;
  // The only request whose count comes from the caller, so a count of 0 is stopped by
  // permittedDataLength() below.
  case 0x1B050B: tf.features = 0xD5; tf.count = u8(in, 33); tf.lbaLow = u8(in, 34); break;
  default: return fail(ERROR_NOT_SUPPORTED);
  }
  const int length = permittedDataLength(tf);
  if (length < 0)
    return fail(ERROR_NOT_SUPPORTED);
  // Data starts at 44 in this layout, so a 512-byte reply needs 556 bytes of output.
  if (quint64(44) + length > outSize)
    return fail(win::ERROR_INSUFFICIENT_BUFFER);
  const int target = u8(in, 40);
  const HostDevices::BlockDisk* disk = nullptr;
  // The handle stands for the whole port, so the request's target number picks the disk. The first
  // one with that target and a unit number of 0 or below is taken.
  for (const auto& d : o.portDisks)
    if (d.scsiTarget == target && d.scsiLun <= 0) {
      disk = &d;
      break;
    }
  if (!disk)
    return fail(win::ERROR_FILE_NOT_FOUND);
  win::DWORD error = 0;
  // Opened for this request only and released on return, as the port's entry holds no device.
  const auto device = openDisk(*disk, &error);
  if (!device)
    return fail(error);
  QByteArray data;
  if (!send(*device, *disk, SgIo::ataCdb16(tf, length > 0), length, int(qMax<quint32>(1, u32(in, 12))), &data))
    return false;
  if (out != in)
    std::memmove(out, in, 28);
  // The fixed part is filled by hand: return code at 20, data length at 28 and twelve zero bytes
  // from 32 to 43, directly before the data.
  put32(out, 20, 0);  // ReturnCode
  put32(out, 28, quint32(length));
  std::memset(static_cast<char*>(out) + 32, 0, 12);
  if (length)
    std::memcpy(static_cast<char*>(out) + 44, data.constData(), size_t(length));
  *returned = 44 + quint32(length);
  return true;
}

bool dfp(Open& o, const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) {
  // This layout has no offset field: the reply is always 16 fixed bytes followed by the data, so
  // 512 bytes of data need 528 in all.
  if (!in || !out || inSize < 32 || outSize < 16)
    return fail(win::ERROR_INVALID_PARAMETER);
  SgIo::TaskFile tf;
  tf.features = u8(in, 4);
  tf.count = u8(in, 5);
  tf.lbaLow = u8(in, 6);
  tf.lbaMid = u8(in, 7);
  tf.lbaHigh = u8(in, 8);
  tf.device = u8(in, 9);
  tf.command = u8(in, 10);
  const int length = permittedDataLength(tf);
  if (length < 0)
    return fail(ERROR_NOT_SUPPORTED);
  if (quint64(16) + length > outSize)
    return fail(win::ERROR_INSUFFICIENT_BUFFER);
  QByteArray data;
  // The request is read without a timeout of its own, so a fixed ten seconds is used.
  if (!send(*o.device, o.disk, SgIo::ataCdb16(tf, length > 0), length, 10, &data))
    return false;
  // Clears the fixed part, so the status bytes after the length read as zero. The input was
  // decoded before, so in and out may be the same buffer.
  std::memset(out, 0, 16);
  put32(out, 0, quint32(length));
  if (length)
    std::memcpy(static_cast<char*>(out) + 16, data.constData(), size_t(length));
  *returned = 16 + quint32(length);
  return true;
}

} // namespace

// Judges the form alone, in any letter case: \\.\PhysicalDrive0 and \\.\SCSI0: match. Whether such
// a disk exists is found out by open().
bool isStoragePath(const QString& path) {
  static const QRegularExpression re(QStringLiteral("^\\\\\\\\\\.\\\\(PHYSICALDRIVE\\d+|SCSI\\d+:)$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(path).hasMatch();
}

std::intptr_t open(const QString& path) {
  static const QRegularExpression re(QStringLiteral("^\\\\\\\\\\.\\\\(PHYSICALDRIVE|SCSI)(\\d+)(:?)$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(path);
  const bool scsi = m.hasMatch() && m.captured(1).compare(u"SCSI", Qt::CaseInsensitive) == 0;
  // The pattern takes an optional colon for both kinds; this settles it. A SCSI port must have one
  // and a drive must not, so \\.\SCSI2 and \\.\PHYSICALDRIVE2: are not found.
  if (!m.hasMatch() || scsi != !m.captured(3).isEmpty()) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return -1;
  }
  bool ok = false;
  const int number = m.captured(2).toInt(&ok);
  const auto disks = HostDevices::blockDisks();
  auto o = std::make_shared<Open>();
  win::DWORD error = 0;
  if (!scsi) {
    // The drive number is the position in the host's disk list, from 0. A number too long for an
    // int leaves ok false and counts as not found.
    if (!ok || number < 0 || number >= disks.size()) {
      win::SetLastError(win::ERROR_FILE_NOT_FOUND);
      return -1;
    }
    o->disk = disks.at(number);
    o->device = openDisk(o->disk, &error);
    if (!o->device) {
      win::SetLastError(error);
      return -1;
    }
  } else {
    o->scsiPort = true;
    for (const auto& d : disks)
      if (d.scsiHost == number)
        o->portDisks.append(d);
    // ok is tested here too: a failed conversion gives number 0, and the loop may then have
    // collected the disks of host 0.
    if (!ok || o->portDisks.isEmpty()) {
      win::SetLastError(win::ERROR_FILE_NOT_FOUND);
      return -1;
    }
    // The port opens when one of its disks may be opened.
    if (!openDisk(o->portDisks.first(), &error)) {
      win::SetLastError(error);
      return -1;
    }
  }
  // Taken only now, so a slow disk being opened does not hold up requests on other handles.
  QMutexLocker lock(&g_lock);
  const std::intptr_t handle = g_next;
  g_next += 4;
  g_open.insert(handle, o);
  win::SetLastError(win::ERROR_SUCCESS);
  return handle;
}

bool isStorageHandle(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  return g_open.contains(handle);
}

bool control(std::intptr_t handle, win::DWORD code, const void* in, win::DWORD inSize, void* out,
             win::DWORD outSize, win::DWORD* bytesReturned) {
  win::DWORD ignored = 0;
  if (!bytesReturned)
    bytesReturned = &ignored;
  *bytesReturned = 0;
  std::shared_ptr<Open> o;
  {
    // Held for the lookup alone, since a command may run for up to two minutes. The copied pointer
    // keeps the entry alive if close() is called meanwhile; an unknown handle gives a null one.
    QMutexLocker lock(&g_lock);
    o = g_open.value(handle);
  }
  if (!o)
    return fail(win::ERROR_INVALID_HANDLE);
  bool done = false;
  // The two kinds of handle accept different codes: a port takes only the miniport request, a
  // drive only the other three.
  if (o->scsiPort)
    done = code == IOCTL_SCSI_MINIPORT ? miniport(*o, in, inSize, out, outSize, bytesReturned)
                                       : fail(ERROR_NOT_SUPPORTED);
  else if (code == IOCTL_ATA_PASS_THROUGH)
    done = ataPassThrough(*o, in, inSize, out, outSize, bytesReturned);
  else if (code == IOCTL_SCSI_PASS_THROUGH)
    done = scsiPassThrough(*o, in, inSize, out, outSize, bytesReturned);
  else if (code == SMART_RCV_DRIVE_DATA)
    done = dfp(*o, in, inSize, out, outSize, bytesReturned);
  else
    done = fail(ERROR_NOT_SUPPORTED);
  // Clears an error left by an earlier call, for callers that look at the last error even after
  // success.
  if (done)
    win::SetLastError(win::ERROR_SUCCESS);
  return done;
}

bool usbBridgeIds(int physicalDrive, int* vendor, int* product) {
  const auto disks = HostDevices::blockDisks();
  // Uses the same numbering as the drive paths in open(). A vendor of 0 counts as no USB bridge,
  // and on false neither output is written.
  if (physicalDrive < 0 || physicalDrive >= disks.size() || disks.at(physicalDrive).usbVendor == 0)
    return false;
  *vendor = disks.at(physicalDrive).usbVendor;
  *product = disks.at(physicalDrive).usbProduct;
  return true;
}

bool close(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  // remove() returns how many entries went, so closing the same handle twice fails the second
  // time. The device is released with the last pointer to its entry, which a running request may
  // still hold.
  if (!g_open.remove(handle))
    return fail(win::ERROR_INVALID_HANDLE);
  return true;
}

} // namespace platform::StorageDevices
