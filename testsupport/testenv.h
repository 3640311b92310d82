#pragma once
#include <string>

namespace testsupport {

// The part of the name of the test run's private temporary root that users'
// folders have too: blanks, letters outside ASCII, an apostrophe, CJK.
inline constexpr const char* kTestRootWords = "Kältedaten Prüfstand ü d'Ouest 検査";

// A fresh folder under the test run's private temporary root; removed at
// exit. The root's name holds kTestRootWords.
std::string MakeTempDir(const std::string& hint = "t");

// Whole-file helpers for fixtures. WriteAll is a change by this process: the
// profile functions see it at the next read, as they see the platform's own
// writes (a change by another program shows once it has been reported; see
// platform::AwaitProfileChangeReports).
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// Waits until the last change of the file at path (its bytes, its times or
// its mode) lies safely past (platform::SafelyPast), where its status alone
// vouches for its bytes: a bounded loop on the clock, nothing timed is
// asserted. False when the file is not there or the wait ran out.
bool AwaitSafelyPast(const std::string& path);

// A private copy of a fixture file that the test may change or damage:
// source copied to dir/name; returns the copy's path.
std::string CopyInto(const std::string& source, const std::string& dir, const std::string& name);
// The same into a fresh temporary folder (MakeTempDir(hint)).
std::string CopyToTemp(const std::string& source, const std::string& name, const std::string& hint = "copy");

// text as one word for the shell, whatever it holds (blanks, letters
// outside ASCII, apostrophes): in single quotes, each of its own
// apostrophes closed, escaped and reopened.
std::string ShellQuoted(const std::string& text);

// The run's private home: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and the
// documents folder all point below it, so no test touches the real user's files.
// It lies under the temporary root, so its path holds the root's letters.
const std::string& TestHome();

// Points HOME, the XDG folders and Qt's standard paths at TestHome, with its
// documents, desktop and config folders made, and TMPDIR (QDir::tempPath,
// QTemporaryDir) at a folder under the temporary root; called before the
// application object exists, so that every path lookup sees them.
void UsePrivateHome();

}  // namespace testsupport
