#pragma once
// Where the program keeps its INI file.
#include <string>

// The path with the extension of its file name replaced by ext ("wavebrook" and
// "wavebrook.bin" both become "wavebrook.INI" for ".INI"), as the original platform's
// ChangeFileExt does.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// exePath is the running executable's full path. The file beside it, <exe>.INI, when
// the executable's folder is writable (a portable copy); otherwise
// $XDG_CONFIG_HOME/wavebrook/wavebrook.INI, by default ~/.config/wavebrook/wavebrook.INI.
// On first use the folder is made and, when there is a file beside the executable, it
// starts as a copy of that file. xdgConfigHome and home stand for the environment
// variables; an empty or relative XDG_CONFIG_HOME counts as unset.
std::string LocateIniFile(const std::string& exePath, const std::string& xdgConfigHome,
                          const std::string& home);
// The same with the process's environment.
std::string LocateIniFile(const std::string& exePath);
