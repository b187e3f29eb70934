// Windows: LoadLibraryEx; a full path also finds the DLLs beside it.
#include "dynamiclibrary.h"

#include <windows.h>

namespace tavo::runtime {

std::vector<std::string> DynamicLibrary::runtimeNames() {
  return {"Processing.NDI.Lib.x64.dll"};
}

// Either separator at the end of `folder` is accepted, so "C:/ndi/" gains no second one, while
// "C:\ndi" gets a backslash.
std::string DynamicLibrary::inFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    return folder + name;
  return folder + "\\" + name;
}

// GetFileAttributesA also succeeds for a folder, so the directory bit has to be excluded.
bool DynamicLibrary::fileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DynamicLibrary::open(const std::string& file, std::string& error) {
  // Unloading first lets one object be opened repeatedly, and a failed load leaves it empty.
  close();
  const bool hasFolder = file.find_first_of("\\/") != std::string::npos;
  // The altered search path applies only when `file` names a folder; a bare name gets flags 0 and
  // the loader's normal search.
  HMODULE module = ::LoadLibraryExA(file.c_str(), nullptr, hasFolder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (!module) {
    error = "cannot be loaded (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  handle_ = module;
  file_ = file;
  return true;
}

void* DynamicLibrary::symbol(const char* name) const {
  if (!handle_)
    return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string DynamicLibrary::path() const {
  char buffer[MAX_PATH];
  const DWORD length = handle_ ? ::GetModuleFileNameA(static_cast<HMODULE>(handle_), buffer, MAX_PATH) : 0;
  // A truncated path returns a length equal to MAX_PATH and a failure returns 0; both fall back to
  // the name given to open().
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : file_;
}

void DynamicLibrary::close() {
  if (handle_)
    ::FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  file_.clear();
}

} // namespace tavo::runtime
