// Linux and macOS: dlopen with local symbols. RTLD_DEEPBIND is not used: it
// breaks the address sanitizer, and our programs export no symbols it would
// guard against.
#include "dynamiclibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace tavo::runtime {

std::string DynamicLibrary::inFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/')
    return folder + name;
  return folder + "/" + name;
}

bool DynamicLibrary::fileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DynamicLibrary::open(const std::string& file, std::string& error) {
  close();
  handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* text = ::dlerror();
    error = text ? text : "cannot be loaded";
    return false;
  }
  file_ = file;
  return true;
}

void* DynamicLibrary::symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::string DynamicLibrary::path() const {
  // A bare name was resolved along the search path: ask where it came from.
  if (void* any = symbol("NDIlib_version")) {
    Dl_info info;
    if (::dladdr(any, &info) && info.dli_fname && *info.dli_fname)
      return info.dli_fname;
  }
  return file_;
}

void DynamicLibrary::close() {
  if (handle_)
    ::dlclose(handle_);
  handle_ = nullptr;
  file_.clear();
}

} // namespace tavo::runtime
