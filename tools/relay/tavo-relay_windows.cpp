// tavo-relay (Windows only; not part of the Linux build): runs the program
// named by its first argument with the remaining arguments, and passes the
// program's standard output on to its own as it arrives, flushing every
// piece, so that the window reads the vendor's analysis lines while the tool
// runs. No command interpreter is involved: the arguments are quoted by the
// rules CommandLineToArgvW reads, so a source name with quotes, "&" or "|"
// reaches the tool as the one argument it is.
#include <windows.h>

#include <string>

namespace {

// One argument quoted for CommandLineToArgvW.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    out.push_back(arg[i]);
  }
  return out + L"\"";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2)
    return 2;
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i)
    commandLine += (i > 1 ? L" " : L"") + quoted(argv[i]);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
    return 1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  // lpApplicationName names the program, so the search path plays no part.
  if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child))
    return 1;
  CloseHandle(writeEnd);

  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD written = 0;
    WriteFile(out, buffer, got, &written, nullptr);
    FlushFileBuffers(out);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  CloseHandle(readEnd);
  return int(status);
}
