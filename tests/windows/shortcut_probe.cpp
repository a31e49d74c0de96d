// Tells the Windows tests where a shortcut (a .lnk file) points, as the Start
// menu reads it:
//
//   shortcut_probe.exe "C:\...\Velmira Max.lnk"
//     prints two lines: the program it starts and the folder it starts it
//     in. Status 0, or 1 with a message on standard error when the file is
//     no shortcut.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shortcut_probe.exe SHORTCUT.lnk\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int status = 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {};
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(argv[1], STGM_READ)) &&
      SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
      SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
    std::printf("%ls\n%ls\n", target, folder);
    status = 0;
  } else {
    std::fprintf(stderr, "%ls is not a shortcut that can be read\n", argv[1]);
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return status;
}
