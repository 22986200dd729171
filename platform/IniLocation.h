#pragma once
// Where the program keeps its INI file.
#include <string>

// The path with the extension of its file name replaced by ext ("wavebrook" and
// "wavebrook.bin" both become "wavebrook.INI" for ".INI"), as the original platform's
// ChangeFileExt does.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Whether exePath lies in installBinDir (both resolved through symlinks): an installed
// copy, which never keeps its settings beside itself. An empty installBinDir means none.
bool IsInstalledExecutable(const std::string& exePath, const std::string& installBinDir);

// The bin/ folder of the install prefix this program was built for.
std::string InstallBinDir();

// The user's own settings file: $XDG_CONFIG_HOME/wavebrook/wavebrook.INI, by default
// ~/.config/wavebrook/wavebrook.INI; an empty or relative XDG_CONFIG_HOME counts as unset.
// "" when the home folder is not known either.
std::string UserIniFile(const std::string& xdgConfigHome, const std::string& home);

// The user's state file, one whichever settings file is in use:
// $XDG_STATE_HOME/wavebrook/state.INI, by default ~/.local/state/wavebrook/state.INI; an empty
// or relative XDG_STATE_HOME counts as unset. "" when the home folder is not known either.
std::string UserStateFile(const std::string& xdgStateHome, const std::string& home);
// The same with the process's environment.
std::string UserStateFile();

// Makes the folders the file will lie in (mode 0700 where new); false when they cannot be.
bool MakeFoldersFor(const std::string& file);

// $HOME, else the home folder the password file gives the user.
std::string UserHome();

// exePath is the running executable's full path. The file beside it, <exe>.INI, when
// the executable's folder is writable and it is not an installed copy (a portable copy);
// otherwise
// $XDG_CONFIG_HOME/wavebrook/wavebrook.INI, by default ~/.config/wavebrook/wavebrook.INI.
// On first use the folder is made and, when there is a file beside the executable, it
// starts as a copy of that file. xdgConfigHome and home stand for the environment
// variables; an empty or relative XDG_CONFIG_HOME counts as unset.
std::string LocateIniFile(const std::string& exePath, const std::string& xdgConfigHome,
                          const std::string& home, const std::string& installBinDir = {});
// The same with the process's environment and InstallBinDir().
std::string LocateIniFile(const std::string& exePath);
