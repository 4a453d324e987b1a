/*
 * Finds the largest echo payload that reaches a server unfragmented by closing a gap between a
 * size that passed and one that failed. Run opens the handle, resolves the name, tests 40 bytes
 * and then lets Pinging send each size and report it in the memo. The outside world is reached
 * through replaceable functions, which the constructor fills with the real ICMP calls and silent
 * outputs. Run blocks its caller until the gap is closed or the shared abort flag is set.
 */
#include "tweaks/it/nogui_MTUProbe.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstring>
#include <vector>

namespace PM = ProjectMessages;

namespace {

QString withArg(QString text, int n, const QString& value) {
  return text.replace(QStringLiteral("%") + QString::number(n), value, Qt::CaseInsensitive);
}

// A packet size is written as the network settings take it: without group marks ("1472").
QString bytesText(const QString& text, qint64 bytes, int placeholder = 1) {
  return PM::Counted(text, bytes, placeholder, QString::number(bytes));
}

} // namespace

// The default Send captures this and so reads TimeoutMs at each probe. A copied object would still
// use the first object's timeout, and its lifetime.
TMTUProbe::TMTUProbe() : Abort(&global::AbortRequested) {
  OpenHandle = [] { return win::IcmpCreateFile(); };
  CloseHandle = [](win::HANDLE h) { win::IcmpCloseHandle(h); };
  Send = [this](win::HANDLE h, const TIPAddr& a, int ttl, int size) { return SendEcho(h, a, ttl, size, TimeoutMs); };
  Resolve = [](const QByteArray& name, TIPAddr& a) { return ResolveHostIPv4(name, a); };
  ClearLines = [] {};
  AddLine = [](const QString&) {};
  ExtendLine = [](const QString&) {};
  CurrentTTL = [] { return 48; };
  Running = [](bool) {};
  Pause = &PauseWithEvents;
}

TMTUProbe::Answer TMTUProbe::SendEcho(win::HANDLE handle, const TIPAddr& address, int ttl, int size,
                                      win::DWORD timeoutMs) {
  Answer answer;
  // The size is later narrowed to a WORD. A refused size returns the default answer, whose status
  // is a general failure.
  if (size < 0 || size > 65500)
    return answer;
  const std::vector<unsigned char> request(size_t(size), 0);
  // The reply buffer holds the record, the echoed payload and 8 more bytes for an ICMP error
  // message.
  std::vector<unsigned char> reply(sizeof(win::ICMP_ECHO_REPLY) + size_t(size) + 8, 0);
  win::IP_OPTION_INFORMATION options;
  options.Ttl = win::BYTE(qBound(1, ttl, 255));
  options.Tos = 0;
  options.Flags = win::IP_FLAG_DF;
  win::IcmpSendEcho(handle, address.S_addr, request.data(), win::WORD(size), &options, reply.data(),
                    win::DWORD(reply.size()), timeoutMs);
  // The first record holds the status whether or not a reply came.
  win::ICMP_ECHO_REPLY record;
  std::memcpy(&record, reply.data(), sizeof record);
  answer.status = record.Status;
  answer.roundTrip = record.RoundTripTime;
  answer.dataSize = record.DataSize;
  return answer;
}

void TMTUProbe::PauseWithEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::AllEvents, int(ms - t.elapsed()));
    // The event loop returns early when nothing is pending, so the rest is slept in slices of at
    // most 5 ms instead of spinning.
    const qint64 left = ms - t.elapsed();
    if (left > 0)
      QThread::msleep(quint64(qMin<qint64>(left, 5)));
  }
}

win::DWORD TMTUProbe::Pinging(win::HANDLE handle, const TIPAddr& address, int ttl, int size) {
  AddLine(bytesText(PM::MESSAGE_IT_MESSUNG_PINGING, size));
  const Answer a = Send(handle, address, ttl, size);
  QString outcome;
  switch (a.status) {
    case win::IP_SUCCESS:
      outcome = bytesText(withArg(PM::MESSAGE_IT_MESSUNG_PINGREPLY, 1, QString::number(a.roundTrip)), a.dataSize, 2);
      break;
    case win::IP_PACKET_TOO_BIG: outcome = PM::MESSAGE_IT_MESSUNG_PINGFAILED; break;
    case win::IP_REQ_TIMED_OUT: outcome = PM::MESSAGE_IT_MESSUNG_PINGTIMEOUT; break;
    default: outcome = withArg(PM::MESSAGE_IT_MESSUNG_PINGERRORCODE, 1, QString::number(a.status)); break;
  }
  ExtendLine(QStringLiteral(" ") + outcome);
  return a.status;
}

void TMTUProbe::Run(const QString& server) {
  // A stop left over from an earlier run would otherwise end this one before its first search
  // step.
  Abort->store(false);
  ClearLines();
  const win::HANDLE handle = OpenHandle();
  if (handle == win::INVALID_HANDLE_VALUE) {
    AddLine(QStringLiteral("*** ERROR: Handle failed!!!"));
    return;
  }
  Running(true);
  Pause(0);

  Good = 40;
  Bad = 1500;
  Best = 40;
  Step = 750;
  Last = 0;
  const QString name = server.trimmed();
  AddLine(PM::MESSAGE_IT_MESSUNG_PINGRESOLVING + QStringLiteral(" ") + name);
  TIPAddr address{};
  // Winsock takes an ANSI name; anything outside it cannot resolve.
  const QByteArray ansi = name.toLatin1();
  if (!Resolve(ansi, address)) {
    AddLine(PM::MESSAGE_IT_MESSUNG_PINGRESOLVEFAILED);
  } else {
    AddLine(QStringLiteral("IP = ") + IPAddrText(address));
    if (Pinging(handle, address, CurrentTTL(), 40) != win::IP_SUCCESS) {
      AddLine(PM::MESSAGE_IT_MESSUNG_PING40FAILED);
    } else {
      // Every size up to Good passed and every size from Bad on failed: a probe outside that gap
      // would only send again what is known, so a step that leaves it halves the gap instead.
      while (Bad - Good > 1 && !Abort->load()) {
        // With Good 40, Bad 1500 and Step 750 the first size is 750. If it passes, Step becomes
        // 375 and the next size is 1125. If that is too big, Step grows to 562, 1125 - 562 = 563
        // falls below Good, and the halved gap gives 937.
        qint32 size = Bad - Step;
        if (size <= Good)
          size = Good + (Bad - Good) / 2;
        Last = size;
        for (;;) {
          const win::DWORD status = Pinging(handle, address, CurrentTTL(), size);
          if (status == win::IP_SUCCESS) {
            Best = Good = size;
            // Subtracting the rounded-down half keeps Step at 1 or more, so the next size stays
            // below Bad.
            Step = Step - Step / 2;
            break;
          }
          if (status == win::IP_PACKET_TOO_BIG) {
            Bad = size;
            Step = Step + Step / 2;
            break;
          }
          // A timeout or another error says nothing about the size, so the same size is sent again
          // until it gets a clear answer or the run is aborted.
          Pause(100);
          if (Abort->load())
            break;
        }
        Pause(100);
      }
      if (!Abort->load())
        Best = Good;
      if (Abort->load()) {
        AddLine(PM::MESSAGE_IT_MESSUNG_PINGABORTED);
      } else {
        AddLine(PM::MESSAGE_IT_MESSUNG_PINGALLDONE);
        if (Best > 40) {
          AddLine(bytesText(PM::MESSAGE_IT_MESSUNG_PINGDONE1, Best));
          // The 28 bytes are the IPv4 header (20) and the ICMP header (8): a payload of 1472 means
          // an MTU of 1500.
          AddLine(bytesText(PM::MESSAGE_IT_MESSUNG_PINGDONE2, Best + 28));
        }
      }
    }
  }
  CloseHandle(handle);
  Running(false);
  Pause(0);
}
