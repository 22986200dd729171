#pragma once
// The field's tools (sigrok-cli, GTKWave) run from a test as independent checks. A test
// skips where its tool is missing, but fails under CI=true, where scripts/setup installs it.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testtool {

inline bool Installed(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool OnCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// What the command writes to its standard output; status gets its exit status.
inline std::string Output(const std::string& command, int& status) {
  std::string out;
  status = -1;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  status = ::pclose(p);
  return out;
}

}  // namespace testtool

// At the top of a test: skip it, or fail it under CI=true, when the tool is not installed.
#define WB_NEEDS_TOOL(tool, package)                                                           \
  if (!testtool::Installed(tool)) {                                                            \
    if (testtool::OnCi()) FAIL() << tool << " is missing; scripts/setup installs " << package; \
    GTEST_SKIP() << tool << " is not installed (Debian package " << package << "); skipped";   \
  }
