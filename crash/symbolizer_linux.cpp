/*
 * Turns raw addresses into readable report lines with elfutils: libdwfl finds the modules of the
 * process, then DWARF and the symbol table name the code at an address. writeSymbolizedFrames()
 * opens one session for all frames, asks locationsOf() for the chain of functions at each address
 * and prints it. Detail is dropped step by step: without debug information a symbol and an offset
 * remain, and without a symbol the module and the offset in it.
 */
#include "symbolizer.h"

#include "safewriter.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Location {
  std::string function;
  std::string file;
  int line = 0;
};

std::string demangled(const char* name) {
  if (!name)
    return std::string();
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // A name that is not a mangled C++ one, such as that of a C function, fails here and is returned
  // as it stands.
  if (status != 0 || !readable)
    return name;
  std::string result(readable);
  // The demangler hands over a malloc'ed buffer, hence free() and the copy made before it.
  free(readable);
  return result;
}

std::string dieFunctionName(Dwarf_Die* die) {
  Dwarf_Attribute attr;
  const char* name = nullptr;
  // The integrating lookup follows references to the abstract function or the declaration, since
  // an inlined instance usually carries no name itself. Linkage names come first because they
  // demangle to the qualified name with its parameters.
  if (dwarf_attr_integrate(die, DW_AT_linkage_name, &attr) ||
      dwarf_attr_integrate(die, DW_AT_MIPS_linkage_name, &attr))
    name = dwarf_formstring(&attr);
  if (!name && dwarf_attr_integrate(die, DW_AT_name, &attr))
    name = dwarf_formstring(&attr);
  return demangled(name);
}

// The call site of an inlined subroutine, in its caller.
void callSite(Dwarf_Die* cuDie, Dwarf_Die* inlined, Location* location) {
  Dwarf_Attribute attr;
  Dwarf_Word value = 0;
  if (dwarf_attr(inlined, DW_AT_call_line, &attr) && dwarf_formudata(&attr, &value) == 0)
    location->line = static_cast<int>(value);
  Dwarf_Files* files = nullptr;
  size_t fileCount = 0;
  if (dwarf_attr(inlined, DW_AT_call_file, &attr) && dwarf_formudata(&attr, &value) == 0 &&
      dwarf_getsrcfiles(cuDie, &files, &fileCount) == 0 && value < fileCount) {
    const char* file = dwarf_filesrc(files, value, nullptr, nullptr);
    if (file)
      location->file = file;
  }
}

// Innermost first: the function holding address, then the functions it was
// inlined into, each with its file and line where debug information allows.
std::vector<Location> locationsOf(Dwfl_Module* module, Dwarf_Addr address) {
  // One entry exists from the start, so chain.back() and the caller's chain[0] are valid even when
  // nothing is found.
  std::vector<Location> chain(1);
  Dwfl_Line* line = dwfl_module_getsrc(module, address);
  if (line) {
    int lineNumber = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
    if (file)
      chain[0].file = file;
    chain[0].line = lineNumber;
  }

  Dwarf_Addr bias = 0;
  Dwarf_Die* cuDie = dwfl_module_addrdie(module, address, &bias);
  Dwarf_Die* scopes = nullptr;
  // The DIEs use the addresses of the debug file, so the load bias comes off first. An error gives
  // -1: the loop is skipped and free() gets a null pointer.
  const int scopeCount = cuDie ? dwarf_getscopes(cuDie, address - bias, &scopes) : 0;
  for (int i = 0; i < scopeCount; ++i) {
    const int tag = dwarf_tag(&scopes[i]);
    if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine)
      continue;
    chain.back().function = dieFunctionName(&scopes[i]);
    if (tag == DW_TAG_subprogram)
      break;
    Location caller;
    callSite(cuDie, &scopes[i], &caller);
    chain.push_back(caller);
  }
  free(scopes);

  if (chain.back().function.empty() && chain.size() > 1)
    chain.pop_back();
  // The symbol table names the outermost function exactly, qualified and
  // with its parameters, where DWARF may hold only the plain name.
  GElf_Off offset = 0;
  GElf_Sym symbol;
  const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
  if (name) {
    const bool withDebugInfo = !chain.back().function.empty();
    chain.back().function = demangled(name);
    // Without a DWARF name the distance from the symbol's start has to show the place: a symbol at
    // 0x1000 and an address of 0x101a append "+0x1a".
    if (!withDebugInfo) {
      char digits[24];
      snprintf(digits, sizeof digits, "+0x%llx", static_cast<unsigned long long>(offset));
      chain.back().function += digits;
    }
  }
  return chain;
}

} // namespace

bool writeSymbolizedFrames(int fd, pid_t pid, const uint64_t* addresses, int count, int exactCount) {
  // Static because libdwfl keeps the pointer rather than a copy, so the table must outlive the
  // session.
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                           nullptr};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (!dwfl)
    return false;
  dwfl_report_begin(dwfl);
  const int reported = dwfl_linux_proc_report(dwfl, pid);
  dwfl_report_end(dwfl, nullptr, nullptr);
  if (reported != 0) {
    dwfl_end(dwfl);
    return false;
  }

  SafeWriter out(fd);
  for (int i = 0; i < count; ++i) {
    const Dwarf_Addr pc = addresses[i];
    // A return address points past the call; look up the call itself.
    const Dwarf_Addr lookup = i < exactCount || pc == 0 ? pc : pc - 1;
    Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
    Dwarf_Addr moduleStart = 0;
    const char* moduleName =
        module ? dwfl_module_info(module, nullptr, &moduleStart, nullptr, nullptr, nullptr, nullptr, nullptr)
               : nullptr;
    const std::vector<Location> chain = module ? locationsOf(module, lookup) : std::vector<Location>(1);

    // The address is printed as it was given, not as it was looked up. With exactCount 1, frame 1
    // at 0x2005 shows 0x2005 but is searched for at 0x2004.
    out.text("#").decimal(i).text(i < 10 ? "  " : " ").hex(pc, 16);
    for (size_t k = 0; k < chain.size(); ++k) {
      const Location& at = chain[k];
      if (k > 0)
        out.text("\n                        ");
      out.text(" in ").text(at.function.empty() ? "??" : at.function.c_str());
      if (!at.file.empty()) {
        out.text(" at ").text(at.file.c_str());
        if (at.line > 0)
          out.text(":").decimal(at.line);
      }
      if (k + 1 < chain.size())
        out.text(" (inlined)");
    }
    out.text(" [").text(moduleName ? moduleName : "unknown module");
    if (moduleName && chain[0].function.empty())
      out.text(" +").hex(pc - moduleStart); // for addr2line and the like
    out.text("]\n");
  }
  // The writer has copied the names or written them already, so the strings owned by the session
  // may go before the last flush.
  dwfl_end(dwfl);
  return out.flush();
}
