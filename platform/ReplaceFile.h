#pragma once
// The one way the program writes a file it may replace: the settings file, captures,
// decoded tables. The new contents go to a temporary file in the same folder, are flushed
// to disk and renamed over the old file, so a crash, a kill or a full disk never leaves
// half a file and an existing file stays as it was.
//
// The temporary file is unnamed (O_TMPFILE) where the file system offers it and gets a
// name (".<name>.<pid>.<n>.tmp") only just before the rename, so a kill while writing
// leaves nothing behind. Elsewhere it is named from the start. Either way a replaced file
// keeps its permissions and, where the process may set it, its owner.
#include <string>
#include <string_view>

struct FileWriteResult {
  bool Ok = false;
  std::string Error;  // what failed, the path and the OS reason, when not Ok
};

struct ReplaceOptions {
  // false: a named temporary file from the start, as on a file system without unnamed
  // ones (which takes that way by itself).
  bool UnnamedTemp = true;
};

// A symbolic link keeps pointing at the file: its target (through a chain of links) is
// replaced, or created when missing. First removes the temporary files that killed saves
// of this file left in its folder (those whose process is gone; see RemoveStaleTemps).
FileWriteResult ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options = {});

// Creates path with the contents, whole or not at all; never replaces a file that is
// there already (then Error names EEXIST).
FileWriteResult CreateNewFile(const std::string& path, std::string_view contents,
                              const ReplaceOptions& options = {});

// Removes, in path's folder, the temporary files named for path (a save's
// ".<name>.<pid>.<n>.tmp", an older first-use copy's "<name>.<pid>.tmp") whose process is
// gone. A kill between naming the temporary file and the rename leaves one, and nothing
// else would ever take it away. Other files, and those of live processes, stay.
void RemoveStaleTemps(const std::string& path);

// The file a chain of symbolic links ends at (path itself when it is none). A link to a
// missing file names the file to create.
std::string FinalTarget(std::string path);
