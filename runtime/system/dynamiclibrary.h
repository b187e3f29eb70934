// A shared library loaded at run time, and where this platform keeps the
// installed NDI runtime. One implementation file per platform.
#pragma once

#include <string>
#include <vector>

namespace tavo::runtime {

class DynamicLibrary {
public:
  // File names of the installed NDI runtime on this platform, preferred first.
  static std::vector<std::string> runtimeNames();
  // `name` inside `folder`, with this platform's separator.
  static std::string inFolder(const std::string& folder, const std::string& name);
  static bool fileExists(const std::string& path);

  // Loads `file` (a path, or a bare name looked up along the loader's search
  // path) keeping its symbols local to it, so that neither it nor we
  // interpose the other's. False with `error` set on failure.
  bool open(const std::string& file, std::string& error);
  // Null when the library lacks `name`.
  void* symbol(const char* name) const;
  // The file actually loaded, as the loader found it.
  std::string path() const;
  // Unloads; the library is otherwise kept for the life of the process.
  void close();

private:
  void* handle_ = nullptr;
  std::string file_;
};

} // namespace tavo::runtime
