#pragma once
// The calling thread without the rights that pass over file modes (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) while this lives: a test run as root then meets a file it may not read
// as any user does. Only the effective set is lowered, for this thread alone (capabilities are
// per thread), and raised back from the permitted set at the end; no process is started.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testkit {

class WithoutFileRights {
public:
  WithoutFileRights() {
    if (!get(m_saved))
      return;
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
      lowered[i] = m_saved[i];
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    m_lowered = set(lowered);
  }
  ~WithoutFileRights() {
    if (m_lowered)
      set(m_saved);
  }
  WithoutFileRights(const WithoutFileRights&) = delete;
  WithoutFileRights& operator=(const WithoutFileRights&) = delete;

  // True when file modes now bind this thread: the rights were lowered, or it never had them.
  bool active() const {
    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3];
    if (!get(now))
      return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      if (now[CAP_TO_INDEX(cap)].effective & CAP_TO_MASK(cap))
        return false;
    return true;
  }

private:
  static bool get(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool set(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }
  __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3] = {};
  bool m_lowered = false;
};

} // namespace testkit
