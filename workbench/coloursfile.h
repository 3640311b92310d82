#pragma once
// Where the editor colours are kept. "syntax.ini" in the program's folder
// serves every user of the machine; a user who may not write there (the
// program installed by an administrator) keeps a copy of the user's own
// beside the settings, RegistryUserFolder() + "/<program>/syntax.ini",
// which wins over the program folder's from then on.
#include <string>

namespace editor {
class TEdCustomHighlighter;
}

namespace workbench {

// The program folder's file and the user's copy.
std::string ProgramColoursFile();
std::string UserColoursFile();

// The file the colours are read from: the user's copy when it is there,
// else the program folder's.
std::string ColoursFileToRead();

// Saves the highlighter's colours in one replacement: into the user's copy
// when it is there; else into the program folder's file, or, when that is
// refused for want of permission (EACCES, EPERM, EROFS), into the user's
// copy, without a word since nothing is lost. The user's copy is 0600 in
// 0700 folders, as the settings are. Any other failure raises
// platform::EIniFileException ("Unable to write to %s" and the reason).
void SaveColours(const editor::TEdCustomHighlighter& highlighter);

}  // namespace workbench
