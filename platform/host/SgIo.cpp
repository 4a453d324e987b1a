/*
 * Carries ATA commands to a disk through an exchangeable opener. open() uses the installed opener
 * if there is one, otherwise hostOpen, which checks the host root and the process's capability
 * before it opens the /dev node. The resulting HostDevice translates a Command into the kernel's
 * sg_io_hdr_t and the kernel's several error fields back into one Status. decodeAtaCdb and
 * ataCdb16 convert between CDB bytes and a TaskFile.
 */
#include "platform/host/SgIo.h"
#include "platform/host/HostRoot.h"
#include "platform/HostFiles.h"

#include <QFile>
#include <QMutex>
#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::SgIo {
namespace {

// Guards g_opener, which may be replaced while another thread opens a disk.
QMutex g_lock;
Opener g_opener;

// CAP_SYS_RAWIO (bit 17) in the effective set: without it the kernel refuses pass-through.
bool hasRawIo() {
  for (const QByteArray& line : HostFiles::readSmall(QStringLiteral("/proc/self/status")).split('\n'))
    if (line.startsWith("CapEff:"))
      return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 17) & 1;
  return false;
}

class HostDevice : public Device {
public:
  // Takes ownership of the descriptor and closes it in the destructor.
  explicit HostDevice(int fd) : m_fd(fd) {}
  ~HostDevice() override { ::close(m_fd); }
  Reply execute(const Command& command) override {
    Reply reply;
    QByteArray cdb = command.cdb;
    QByteArray data(command.dataInLength, '\0');
    unsigned char sense[64] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = command.dataInLength > 0 ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    io.cmd_len = static_cast<unsigned char>(cdb.size());
    io.cmdp = reinterpret_cast<unsigned char*>(cdb.data());
    io.dxfer_len = static_cast<unsigned>(data.size());
    io.dxferp = data.isEmpty() ? nullptr : data.data();
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    // The field is unsigned, so a negative time-out would wrap to a huge one; zero and below
    // become 1 ms.
    io.timeout = static_cast<unsigned>(qMax(1, command.timeoutMs));
    if (::ioctl(m_fd, SG_IO, &io) < 0) {
      reply.status = errno == ETIMEDOUT ? Status::TimedOut : Status::IoError;
      return reply;
    }
    // Must come before the general test below, which would report a time-out as Aborted because
    // host_status is not zero.
    if (io.host_status == 3 /* DID_TIME_OUT */) {
      reply.status = Status::TimedOut;
      return reply;
    }
    if (io.status != 0 || io.host_status != 0 || (io.driver_status & 0x0f) != 0) {
      reply.status = Status::Aborted;
      return reply;
    }
    // resid is the number of bytes that did not arrive: 512 asked with a resid of 256 leaves 256,
    // which the caller sees as a short transfer.
    data.truncate(qMax(0, data.size() - io.resid));
    reply.data = data;
    return reply;
  }

private:
  int m_fd;
};

std::unique_ptr<Device> hostOpen(const HostDevices::BlockDisk& disk, int* posixError) {
  if (!HostRoot::isRealHost()) {
    *posixError = ENOENT;
    return nullptr;
  }
  if (!hasRawIo()) {
    *posixError = EPERM;
    return nullptr;
  }
  const QByteArray node = QFile::encodeName(QStringLiteral("/dev/") + disk.name);
  const int fd = HostFiles::open(QFile::decodeName(node), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    *posixError = errno;
    return nullptr;
  }
  return std::make_unique<HostDevice>(fd);
}

} // namespace

std::unique_ptr<Device> open(const HostDevices::BlockDisk& disk, int* posixError) {
  // Gives openers a place to write the error when the caller passed null.
  int ignored = 0;
  if (!posixError)
    posixError = &ignored;
  *posixError = 0;
  Opener opener;
  {
    // The opener is copied under the lock and called after its release, so a slow open holds up
    // nobody and an opener may itself call setOpener.
    QMutexLocker lock(&g_lock);
    opener = g_opener;
  }
  return opener ? opener(disk, posixError) : hostOpen(disk, posixError);
}

void setOpener(Opener opener) {
  QMutexLocker lock(&g_lock);
  g_opener = std::move(opener);
}

bool decodeAtaCdb(const QByteArray& cdb, TaskFile* tf) {
  const auto b = [&](int i) { return quint8(cdb.at(i)); };
  // The size is tested first, because b() must not index past the end of a short CDB.
  if (cdb.size() >= 16 && b(0) == 0x85) {
    tf->features = b(4);
    tf->count = b(6);
    tf->lbaLow = b(8);
    tf->lbaMid = b(10);
    tf->lbaHigh = b(12);
    tf->device = b(13);
    tf->command = b(14);
    tf->cdbLength = 16;
  } else if (cdb.size() >= 12 && b(0) == 0xA1) {
    tf->features = b(3);
    tf->count = b(4);
    tf->lbaLow = b(5);
    tf->lbaMid = b(6);
    tf->lbaHigh = b(7);
    tf->device = b(8);
    tf->command = b(9);
    tf->cdbLength = 12;
  } else {
    return false;
  }
  // The protocol sits in bits 1 to 4 of byte 1 in both forms: 0x08 gives 4, 0x06 gives 3.
  tf->protocol = (b(1) >> 1) & 0x0f;
  return true;
}

QByteArray ataCdb16(const TaskFile& tf, bool dataIn) {
  // Bytes not set below stay zero, among them the high-order halves of the registers, which a
  // 28-bit command does not use.
  QByteArray cdb(16, '\0');
  cdb[0] = char(0x85);
  cdb[1] = char((dataIn ? 4 : 3) << 1);
  // data in: T_DIR from device, BYTE_BLOCK, length in the sector count
  cdb[2] = char(dataIn ? 0x0E : 0x00);
  cdb[4] = char(tf.features);
  cdb[6] = char(tf.count);
  cdb[8] = char(tf.lbaLow);
  cdb[10] = char(tf.lbaMid);
  cdb[12] = char(tf.lbaHigh);
  cdb[13] = char(tf.device);
  cdb[14] = char(tf.command);
  return cdb;
}

} // namespace platform::SgIo
