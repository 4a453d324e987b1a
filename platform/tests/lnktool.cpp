// Writes and reads shortcuts through the system's shell link object, for cross-checks of our
// own reader and writer. Output is UTF-8, one "key=value" per line.
//   lnktool write <file.lnk> <target> [arguments] [description] [working folder]
//   lnktool writeid <file.lnk> <parsing name>        (an ID-list-only shortcut, "::{CLSID}")
//   lnktool read <file.lnk>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <cstdio>
#include <cwchar>
#include <shlwapi.h>

// Drives one shell link COM object through two of its interfaces: IShellLinkW holds the shortcut's
// fields, and IPersistFile moves them to or from disk. The write modes set fields first and save
// last; the read mode loads first, then queries each field and prints it through put. Failed steps
// that end the run go through fail, which prints an error line to standard output and gives exit
// code 1, while bad usage gives 2.
static void put(const char* key, const wchar_t* value) {
  char buf[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, buf, sizeof buf, nullptr, nullptr);
  if (n <= 0)
    buf[0] = 0;
  std::printf("%s=%s\n", key, buf);
}

static int fail(const char* what, HRESULT hr) {
  std::printf("error=%s 0x%08lx\n", what, (unsigned long)hr);
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3)
    return 2;
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link);
  if (FAILED(hr))
    return fail("create", hr);
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, (void**)&file);
  if (FAILED(hr))
    return fail("persist", hr);
  const wchar_t* mode = argv[1];
  // With too few arguments, "write" matches no branch and ends in the final else, giving exit code
  // 2.
  if (!wcscmp(mode, L"write") && argc >= 4) {
    if (FAILED(hr = link->SetPath(argv[3])))
      return fail("SetPath", hr);
    // The optional arguments are positional, so a working folder (argc 7) needs arguments and
    // description before it, even if empty.
    if (argc > 4 && FAILED(hr = link->SetArguments(argv[4])))
      return fail("SetArguments", hr);
    if (argc > 5 && FAILED(hr = link->SetDescription(argv[5])))
      return fail("SetDescription", hr);
    if (argc > 6 && FAILED(hr = link->SetWorkingDirectory(argv[6])))
      return fail("SetWorkingDirectory", hr);
    if (FAILED(hr = file->Save(argv[2], TRUE)))
      return fail("Save", hr);
    std::printf("saved=1\n");
  } else if (!wcscmp(mode, L"writeid") && argc >= 4) {
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (FAILED(hr = SHParseDisplayName(argv[3], nullptr, &pidl, 0, nullptr)))
      return fail("SHParseDisplayName", hr);
    if (FAILED(hr = link->SetIDList(pidl)))
      return fail("SetIDList", hr);
    // SetIDList keeps its own copy, so the list can be freed before saving.
    CoTaskMemFree(pidl);
    if (FAILED(hr = file->Save(argv[2], TRUE)))
      return fail("Save", hr);
    std::printf("saved=1\n");
  } else if (!wcscmp(mode, L"read")) {
    if (FAILED(hr = file->Load(argv[2], STGM_READ)))
      return fail("Load", hr);
    wchar_t buf[MAX_PATH * 4];
    // Zeroed so that findname prints empty when GetPath fills in no find data.
    WIN32_FIND_DATAW fd{};
    buf[0] = 0;
    hr = link->GetPath(buf, MAX_PATH * 4, &fd, SLGP_SHORTPATH);
    // A link with only an ID list gives S_FALSE, which SUCCEEDED would accept, hence the exact
    // test for S_OK.
    put("path", hr == S_OK ? buf : L"");
    buf[0] = 0;
    hr = link->GetPath(buf, MAX_PATH * 4, nullptr, SLGP_RAWPATH);
    put("rawpath", hr == S_OK ? buf : L"");
    put("findname", fd.cFileName);
    // Cleared before each getter, so a failed call prints an empty value and not the previous
    // field's text.
    buf[0] = 0;
    link->GetArguments(buf, MAX_PATH * 4);
    put("arguments", buf);
    buf[0] = 0;
    link->GetDescription(buf, MAX_PATH * 4);
    put("description", buf);
    buf[0] = 0;
    link->GetWorkingDirectory(buf, MAX_PATH * 4);
    put("workdir", buf);
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (SUCCEEDED(link->GetIDList(&pidl)) && pidl) {
      PCUITEMID_CHILD last = nullptr;
      IShellFolder* parent = nullptr;
      // last points into pidl, so it is not freed itself and pidl must outlive its use.
      if (SUCCEEDED(SHBindToParent(pidl, IID_IShellFolder, (void**)&parent, &last))) {
        STRRET sr;
        if (SUCCEEDED(parent->GetDisplayNameOf(last, SHGDN_NORMAL, &sr))) {
          LPWSTR s = nullptr;
          if (SUCCEEDED(StrRetToStrW(&sr, last, &s))) {
            put("idname", s);
            CoTaskMemFree(s);
          }
        }
        parent->Release();
      }
      CoTaskMemFree(pidl);
    } else {
      put("idname", L"");
    }
  } else {
    return 2;
  }
  file->Release();
  link->Release();
  CoUninitialize();
  return 0;
}
