// The command line: the built `klarvo` program run on generated files, as a script, under a
// pseudo-terminal, beside klarvo-bridge and under GNU parallel.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// klarvo speaks the desktop's language. These tests check today's Swedish unless a test asks for
// another, so the developer's own locale is set aside before anything runs.
[[maybe_unused]] const bool kLocaleSetAside = [] {
  // LANGUAGE is cleared along with the others because it can outrank LANG, as the last entry of
  // kLocales shows. The lambda runs while the program's globals are initialised, before a test can
  // start, and the programs the tests start inherit the emptied environment.
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
  return true;
}();

// What is left of a child once it has ended. exit_status gives no negative number, so a status of
// -1 means that no run has filled this in yet.
struct Finished {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Takes the raw value from waitpid and folds both ways of ending into one number, as a shell does:
// exit(2) gives 2, and death by SIGKILL, signal 9, gives 128 + 9 = 137. The waitpid calls here ask
// for no stopped children, so a child that did not exit was ended by a signal.
int exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// The pointers lead into the strings of `args`, which must outlive the result and stay unchanged
// while it is in use. That is also why `args` is taken by non-const reference. execv finds the end
// of the list by the null pointer.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs `program` with `args` in `folder`, its output streams in files.
Finished run_program(const std::string& program, std::vector<std::string> args, const fs::path& folder) {
  // The captured output gets a folder of its own, because many tests compare the exact names left
  // in `folder`.
  TempDir streams;
  // argv[0] is the program's own path, so callers pass only the arguments after it.
  args.insert(args.begin(), program);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit so that it neither flushes stdio buffers copied from the test
    // nor runs the test's exit handlers. The numbers follow the shell: 126 when the folder cannot
    // be entered, 127 when execv fails.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Standard input is empty, so a program that reads it sees the end at once and does not wait
    // on the developer's terminal.
    freopen("/dev/null", "r", stdin);
    // Files, unlike pipes, need no reader while the child runs, so a long output cannot block it.
    // They are no terminal either, which selects klarvo's plain report.
    freopen((streams / "out").c_str(), "w", stdout);
    freopen((streams / "err").c_str(), "w", stderr);
    execv(program.c_str(), argv_of(args).data());
    _exit(127);
  }
  int status = 0;
  // The streams are read only after the child has ended, when both files are complete.
  waitpid(pid, &status, 0);
  return {exit_status(status), testing::read_file(streams / "out"), testing::read_file(streams / "err")};
}

// Runs the built program with the environment of the test itself, where no locale variable is set,
// so its answers are expected in Swedish.
Finished klarvo(const std::vector<std::string>& args, const fs::path& folder) {
  return run_program((testing::bin_dir() / "klarvo").string(), args, folder);
}

// klarvo run with `locale` (NAME=VALUE settings) as its only locale variables; defined below.
Finished klarvo_in(const std::vector<std::string>& locale, const std::vector<std::string>& args, const fs::path& folder);

// A final newline adds no empty line: "a\nb\n" gives two lines, and so does "a\nb". Empty text
// gives none, while a blank line in the middle is kept and counted.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lists the folder's direct entries, hidden ones included, so a partial file left under a dotted
// name shows up in a comparison. What lies in subfolders is not listed. The set makes the order of
// the directory irrelevant.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// `size` is WIDTHxHEIGHT. Both generated inputs are endless, so -t is what ends the file: 2
// seconds at 25 frames a second give 50 frames. The sine input gives the clip an audio track.
void make_clip(const fs::path& path, const std::string& size, int seconds) {
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
                   "-t", std::to_string(seconds), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
                   "-c:a", "aac", path.string()});
}

// One 64x48 frame in the format that the file's extension names. Several tests rely on the width
// of 64 to tell this source from a fixture that is 300 wide.
void make_still(const fs::path& path) {
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", path.string()});
}

// ffmpeg numbers the frames from 1, so a count of 3 writes frame_0001.png to frame_0003.png.
void make_frames(const fs::path& folder, int count) {
  fs::create_directories(folder);
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", std::to_string(count),
                   (folder / "frame_%04d.png").string()});
}

// A terminal as the lines on it: enough of the cursor movements klarvo writes to see the screen the
// user sees (text, \r, \n, cursor up, erase line, erase below; other sequences change nothing).
class Screen {
 public:
  // Takes the raw bytes in the order they were read and moves the cursor or changes a row for
  // each. The state lives on between calls, so a line may arrive in several pieces.
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // A sequence runs from ESC [ to its first letter. "\x1b[2K" reaches control as parameter
        // "2" and command 'K'; "\x1b[?25l" arrives as "?25" and 'l', which control ignores.
        std::size_t end = i + 2;
        while (end < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[end]))) ++end;
        if (end >= bytes.size()) return;
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end;
      } else if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        // Only the row changes here. The return to column 0 comes from the \r that the
        // pseudo-terminal puts before each \n it passes on.
        ++row_;
        // Called for its side effect: the new row exists from now on, even if nothing is written
        // to it.
        line();
      } else {
        std::string& text = line();
        // Writing before the end of a row first cuts the row at the cursor, so the append lands in
        // the right column: with "abcdef" on the row, \r and then "x" leave "x". A shorter redraw
        // thus keeps no tail of the longer text before it.
        if (column_ < text.size()) text.resize(column_);
        text += c;
        ++column_;
      }
    }
  }
  std::vector<std::string> lines() const {
    // Works on a copy, so the cursor's rows stay as they are. Blank rows at the bottom are dropped
    // because the newline after the last line opens one; without this, back() would be that empty
    // row and not the summary.
    std::vector<std::string> shown = lines_;
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  }
  // Counts the commands, not the rows moved. Any number above zero shows that the program went
  // back over rows it had already written.
  int cursor_ups() const { return cursor_ups_; }

 private:
  // Creates the rows down to the cursor when they are missing, so callers never index past the
  // end. The reference holds only until lines_ is next resized.
  std::string& line() {
    if (lines_.size() <= row_) lines_.resize(row_ + 1);
    return lines_[row_];
  }
  void control(std::string_view parameter, char command) {
    // A missing or non-numeric parameter counts as 1, the terminal's default for cursor up:
    // "\x1b[A" moves one row and "\x1b[3A" three. Only the 'A' command uses the number.
    const int n = parameter.empty() || !std::isdigit(static_cast<unsigned char>(parameter[0])) ? 1 : std::stoi(std::string(parameter));
    if (command == 'A') {
      // The cursor stops at the top row. From row 2, a move of 5 subtracts 2 and ends at 0;
      // without the limit the unsigned row would wrap to a huge number.
      row_ -= std::min<std::size_t>(row_, static_cast<std::size_t>(n));
      ++cursor_ups_;
    } else if (command == 'K') {
      // The whole row goes whatever the parameter, and the column returns to 0 to match the
      // emptied text.
      line().clear();
      column_ = 0;
    } else if (command == 'J') {
      // Keeps what stands before the cursor and drops the rest of the row and the rows below it.
      // The minimum keeps resize from padding a row that is shorter than the cursor's column.
      // line() has already made the row exist, so the second resize can only remove rows.
      line().resize(std::min(line().size(), column_));
      lines_.resize(row_ + 1);
    }
  }

  std::vector<std::string> lines_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;  // in bytes: the lines checked are ASCII up to where it matters
  int cursor_ups_ = 0;
};

// klarvo under a pseudo-terminal of `columns` columns.
class TerminalRun {
 public:
  TerminalRun(std::vector<std::string> args, const fs::path& folder, unsigned short columns) {
    args.insert(args.begin(), (testing::bin_dir() / "klarvo").string());
    // The size is set before the program starts, so it finds the chosen width the first time it
    // asks. The 40 rows are far more than the few lines these tests produce.
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 40;
    // forkpty makes the new pseudo-terminal the child's controlling terminal and its three
    // standard streams, so klarvo sees a terminal and a typed Ctrl-C reaches it as a signal. The
    // parent gets the other end in master_.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      execv(args[0].c_str(), argv_of(args).data());
      _exit(127);
    }
  }
  // A pid above zero here means that wait() was not reached, for example because an ASSERT left
  // the test early. The program is then killed and reaped so it does not outlive the test. The
  // check also keeps a failed fork's -1 away from kill, where it would address every process the
  // user may signal.
  ~TerminalRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until `wanted` holds for the screen, or the program's end; whether it held.
  bool read_until(const std::function<bool(const Screen&)>& wanted) {
    // The limit is tested between reads, and read_some waits at most a second for output, so a
    // program that has gone silent cannot hold the test much beyond it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // The screen is tested before any reading, so a state that was already reached returns at once
    // and consumes no further output.
    while (!wanted(screen_)) {
      if (std::chrono::steady_clock::now() > give_up || !read_some()) return wanted(screen_);
    }
    return true;
  }

  // The keys pass through the terminal's line handling, so "\x03" is not delivered as text but
  // becomes SIGINT for the foreground programs. A failed ASSERT leaves only this function, and the
  // calling test goes on.
  void type(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  int wait() {
    // The output is read to its end before waitpid. A program with more to write than the
    // terminal's buffer holds would otherwise block on the write and never exit.
    while (read_some()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // The child is reaped and its number may be given to another process, so the destructor must
    // no longer signal it.
    pid_ = -1;
    return exit_status(status);
  }

  const Screen& screen() const { return screen_; }
  // Everything that was written, in order, including text later erased. This is where to look for
  // something that the final screen no longer shows.
  const std::string& bytes() const { return bytes_; }

 private:
  // Returns false only at the end of the output. True means that reading may go on, whether or not
  // bytes came.
  bool read_some() {
    pollfd ready{master_, POLLIN, 0};
    // A second without output counts as "still running", which hands control back to read_until so
    // it can check its deadline.
    if (poll(&ready, 1, 1000) == 0) return true;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO once the program's side is closed
    bytes_.append(buffer, static_cast<std::size_t>(got));
    screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string bytes_;
  Screen screen_;
};

// The line that starts with `start`, without the time after two spaces; "" when none does.
std::string line_starting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    // With a start position of 0, rfind can match only at index 0, which makes it a prefix test.
    // The cut removes the varying time: "✓ a → b  0:01" becomes "✓ a → b". A line without two
    // spaces in a row is returned whole.
    if (line.rfind(start, 0) == 0) return line.substr(0, line.find("  "));
  }
  return "";
}

// Looks at the screen as it stands now, which suits it as a condition for read_until. A job still
// running shows its name first, so "b.mov" finds the progress line, while a finished line begins
// with its mark.
bool has_line_starting(const Screen& screen, const std::string& start) {
  for (const std::string& line : screen.lines()) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// The processes whose parent is this one (the test is their subreaper), with their names.
std::vector<std::string> children_left() {
  std::vector<std::string> names;
  // Entries of /proc that are not processes have no stat file inside them; the extraction below
  // then fails and they are skipped.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    long parent = 0;
    // The first four fields of the file are the pid, the name in parentheses, the state and the
    // parent's pid. A child that has ended but was not reaped still has its entry, so it is
    // counted too.
    if (stat >> pid >> name >> state >> parent && parent == getpid()) names.push_back(name);
  }
  return names;
}

// Each case must be turned down before any work starts. The exit status is 2, where 1 stands for
// files that failed, and the one line on standard error has to contain the flag or the word at
// fault. 52 is the first value above the --crf range of 0 to 51.
TEST(CommandLine, UsageErrorsAreOneLineAndStatusTwo) {
  TempDir dir;
  make_still(dir / "still.png");
  const std::string before = testing::read_file(dir / "still.png");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"convert", "--fast", "still.png"}, "okänd flagga --fast"},
      {{"convert", "-p", "image_gif", "still.png"}, "okänd preset: image_gif"},
      {{"convert", "--crf", "52", "still.png"}, "--crf"},
      {{"convert", "--crf=abc", "still.png"}, "--crf"},
      {{"convert"}, "ingen sökväg"},
      {{"convert", "--icc", "assign", "still.png"}, "--profile"},
      {{"convert", "--icc", "convert", "--profile", "No Such Profile", "still.png"}, "okänd profil"},
      {{"convert", "--quality", "0", "still.png"}, "--quality"},
      {{"convert", "-j"}, "-j saknar värde"},
      {{"info"}, "ingen sökväg"},
  };
  for (const Case& c : cases) {
    const Finished run = klarvo(c.args, dir.path());
    EXPECT_EQ(run.status, 2) << c.args[1];
    ASSERT_EQ(lines_of(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // No case may have written a file or touched its source, so the folder and the bytes are
  // compared with their state before the loop.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"still.png"});
  EXPECT_EQ(testing::read_file(dir / "still.png"), before);
}

// Help is an answer and not an error, so it goes to standard output with status 0 and standard
// error stays empty. The version case ends in a newline, which makes the prefix test cover the
// whole first line.
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  TempDir dir;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "Användning: klarvo [FIL...]"},
      {{"convert", "--help"}, "Användning: klarvo convert"},
      {{"info", "-h"}, "Användning: klarvo info"},
      {{"presets", "--help"}, "Användning: klarvo presets"},
      {{"--version"}, "klarvo 0.7.0\n"},
  };
  for (const auto& [args, starts] : cases) {
    const Finished run = klarvo(args, dir.path());
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.out.rfind(starts, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(CommandLine, BashCompletionOffersCommandsOptionsPresetsAndProfiles) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"klarvo con", "convert"},
      {"klarvo convert --no-", "--no-audio"},
      {"klarvo convert -p video_pro", "video_prores_proxy video_prores_lt video_prores_hq"},
      {"klarvo convert --profile Disp", "Display\\ P3"},
      {"klarvo convert --icc ", "keep assign convert strip"},
      {"klarvo info --", "--json --help"},
      {"klarvo convert --ov", "--overwrite"},
  };
  for (const auto& [line, offered] : cases) {
    // Sets up by hand what bash prepares on a Tab press. The line is split into COMP_WORDS, and
    // COMP_CWORD is the index of the last word. read drops a trailing space, so an empty word is
    // added for it: "klarvo convert --icc " becomes four words with index 3. The changed PATH
    // makes a klarvo called by the completion the built one.
    const std::string script = "PATH=" + testing::bin_dir().string() + ":$PATH; source " KLARVO_TEST_SOURCE_DIR
                               "/data/klarvo.bash-completion; read -ra COMP_WORDS <<<\"$1\"; [[ $1 == *' ' ]] && "
                               "COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _klarvo; echo \"${COMPREPLY[*]}\"";
    const Finished run = run_program("/bin/bash", {"-c", script, "bash", line}, dir.path());
    // The offers are joined by spaces into one line and compared whole, so an extra offer or
    // another order fails as well. The profile's name has to come with its space escaped, ready to
    // stand on a command line.
    EXPECT_EQ(run.out, offered + "\n") << line << run.err;
  }
}

// Every option `convert --help` lists, in either language, is in both manual pages and is offered by
// the completion.
TEST(CommandLine, ManualPagesAndCompletionKnowEveryConvertOption) {
  TempDir dir;
  const std::string completion = testing::read_file(fs::path(KLARVO_TEST_SOURCE_DIR) / "data/klarvo.bash-completion");
  const std::vector<fs::path> pages = {fs::path(KLARVO_TEST_SOURCE_DIR) / "data/klarvo.1",
                                       fs::path(KLARVO_TEST_SOURCE_DIR) / "data/man/en/klarvo.1"};
  // The help is read once in each language, since a translation could leave out an option that the
  // other one lists.
  for (const std::string locale : {"LANG=sv_SE.UTF-8", "LANG=en_US.UTF-8"}) {
    const Finished help = klarvo_in({locale}, {"convert", "--help"}, dir.path());
    std::set<std::string> options;
    for (std::size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
      // The option's name ends at the first character that is neither a lowercase letter nor a
      // hyphen, such as a space or a comma. At the end of the text the result is npos, and substr
      // then takes all that is left.
      const std::size_t end = help.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
      const std::string option = help.out.substr(at, end - at);
      // The size check drops a bare "--". The space before it ensures that the match is the start
      // of a word and not hyphens inside one.
      if (option.size() > 2 && help.out[at - 1] == ' ') options.insert(option);
    }
    // Guards the loop below: had the scan found nothing, there would be no option to check and the
    // test would pass on an empty set.
    EXPECT_TRUE(options.count("--overwrite")) << help.out;
    for (const std::string& option : options) {
      // The spaces on both sides keep an option from being found inside a longer one that begins
      // or ends the same way.
      EXPECT_NE(completion.find(" " + option + " "), std::string::npos) << option;
      std::string escaped;
      // Manual pages write a hyphen that is to be typed as \-, so "--crf" is searched for as
      // "\-\-crf".
      for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      for (const fs::path& page : pages) EXPECT_NE(testing::read_file(page).find(escaped), std::string::npos) << option << " " << page;
    }
  }
}

// Puts two kinds of failure between two good clips: a file whose content is no movie, and an image
// that the chosen preset does not take. b.mov comes last, so its output shows that the batch went
// on after both.
TEST(CommandLine, OneFailingFileFailsTheBatchAndTheOthersAreConverted) {
  TempDir dir;
  make_clip(dir / "a.mov", "160x120", 1);
  make_clip(dir / "b.mov", "160x120", 1);
  testing::write_file(dir / "broken.mov", "not a movie at all");
  make_still(dir / "still.png");
  const Finished run = klarvo({"convert", "-p", "video_prores_proxy", "a.mov", "broken.mov", "still.png", "b.mov"}, dir.path());

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(testing::read_file(dir / "broken.mov"), "not a movie at all");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.mov", "b.mov", "broken.mov", "still.png", "a_proxy.mov", "b_proxy.mov"}));
  // Not a terminal: one plain line per file and the summary, nothing else.
  const std::vector<std::string> lines = lines_of(run.out);
  // Four files and the summary make five lines.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines.back(), "2 av 4 klara · 2 fel");
  // Any control character other than a newline would mean cursor movement in a log or pipe. The
  // cast is needed because the bytes of ✓ and → are above 0x7f and may be negative as plain char.
  for (const char c : run.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << run.out;
  // The lines are found by their beginning, not their position, so the check does not depend on
  // which job ends first. Away from a terminal the output is given with its full path, while the
  // terminal view in a later test shows only the name.
  EXPECT_EQ(line_starting(lines, "✓ a.mov → "), "✓ a.mov → " + (dir / "a_proxy.mov").string()) << run.out;
  EXPECT_EQ(line_starting(lines, "✗ still.png: "), "✗ still.png: preset video_prores_proxy passar inte en bild");
  EXPECT_NE(line_starting(lines, "✗ broken.mov: "), "") << run.out;
}

TEST(CommandLine, DryRunNamesTheFilesTheJobsWriteAndWritesNothing) {
  TempDir dir;
  make_clip(dir / "clip.mov", "160x120", 1);
  make_still(dir / "photo.png");
  make_frames(dir / "shot01", 3);
  const std::string profile = (fs::path(KLARVO_TEST_DATA_DIR) / "icc" / "Display P3.icc").string();
  const std::vector<std::string> options = {"--crf", "18", "--half", "--primaries", "bt709", "--range", "tv", "--rescale",
                                            "--icc", "convert", "--profile", "Display P3", "--quality", "80"};
  std::vector<std::string> args = {"convert", "-n"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"clip.mov", "photo.png", "shot01"});
  const std::set<std::string> before = names_in(dir.path());
  const Finished dry = klarvo(args, dir.path());
  ASSERT_EQ(dry.status, 0) << dry.err;
  // Must come before the bridge runs, because its third request is a real job that does write an
  // output in this folder.
  EXPECT_EQ(names_in(dir.path()), before);

  // These are the same choices as the video flags in `options`, in the form the bridge takes.
  // Change the two together, since the expected name is the bridge's answer to this request.
  const std::string video_options =
      R"({"crf":18,"scale_half":true,"include_audio":true,"preserve_grain":false,"color":{"enabled":true,"primaries":"bt709","range":"tv","rescale_pixels":true,"metadata_only":false}})";
  // The clip and the frame folder are only asked for their predicted names, while the still goes
  // through run_job and its result supplies the path. The dry run is thereby compared with a name
  // that a job really used.
  const std::vector<json> bridge = testing::run_bridge({
      R"({"id":1,"cmd":"predict_output","args":{"req":{"path":")" + (dir / "clip.mov").string() +
          R"(","preset_id":"video_h264_mp4","video_options":)" + video_options + "}}}",
      R"({"id":2,"cmd":"predict_output","args":{"req":{"path":")" + (dir / "shot01").string() +
          R"(","preset_id":"png_mp4_crf20","framerate":"25"}}})",
      R"({"id":3,"cmd":"run_job","args":{"req":{"job_id":"p","path":")" + (dir / "photo.png").string() +
          R"(","preset_id":"image_png","image_options":{"icc_mode":"convert","icc_profile":")" + profile +
          R"(","intent":"relative","jpeg_quality":80}}}})",
  });
  // The outer "ok" holds the result of the answered request, and the "ok" inside that result tells
  // whether the job itself succeeded.
  const json image = testing::answer_for(bridge, 3)["ok"];
  ASSERT_EQ(image["ok"], true) << image;
  // One line for each source in the order of the arguments, and no summary after them.
  EXPECT_EQ(lines_of(dry.out), (std::vector<std::string>{
                                   "clip.mov → " + testing::answer_for(bridge, 1)["ok"].get<std::string>(),
                                   "photo.png → " + image["output_path"].get<std::string>(),
                                   "shot01 → " + testing::answer_for(bridge, 2)["ok"].get<std::string>(),
                               }));
}

TEST(CommandLine, JsonLinesAreTheBridgesAndTheOutputIsTheSameFile) {
  TempDir dir;
  make_clip(dir / "clip.mov", "160x120", 2);
  const std::string source = (dir / "clip.mov").string();
  // The source's path is also given as the job id, because that is the id klarvo puts in its JSON
  // lines. Without it the results and events could not be compared as they stand.
  const std::vector<json> bridge = testing::run_bridge({R"({"id":1,"cmd":"run_job","args":{"req":{"job_id":")" + source +
                                                        R"(","path":")" + source + R"(","preset_id":"video_prores_proxy"}}})"});
  const json bridge_result = testing::answer_for(bridge, 1)["ok"];
  ASSERT_EQ(bridge_result["ok"], true) << bridge_result;
  const std::string bridge_bytes = testing::read_file(bridge_result["output_path"].get<std::string>());
  // The bridge's output is read and then removed, so the file compared at the end can only be the
  // one klarvo writes itself.
  fs::remove(bridge_result["output_path"].get<std::string>());

  const Finished run = klarvo({"convert", "--json", "-p", "video_prores_proxy", source}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<json> lines;
  for (const std::string& line : lines_of(run.out)) lines.push_back(json::parse(line));
  ASSERT_GE(lines.size(), 2u);
  // The last line is the job's result and must equal the bridge's in every field, the output path
  // included.
  EXPECT_EQ(lines.back(), bridge_result);
  std::vector<json> bridge_events;
  for (const json& line : bridge) {
    if (line.contains("event")) bridge_events.push_back(line);
  }
  ASSERT_FALSE(bridge_events.empty());
  lines.pop_back();
  ASSERT_FALSE(lines.empty());
  // Progress comes when ffmpeg reports it, so the frames between may differ; the lines' form and
  // the last one may not.
  for (const json& event : lines) {
    EXPECT_EQ(event["event"], "klarvo:progress");
    EXPECT_EQ(event["payload"]["job_id"], source);
    EXPECT_EQ(event["payload"]["total"], bridge_events.back()["payload"]["total"]);
    // Comparing the number of keys catches a field added or lost on one side, which the checks by
    // name above would miss.
    EXPECT_EQ(event.size(), bridge_events.back().size());
    EXPECT_EQ(event["payload"].size(), bridge_events.back()["payload"].size());
  }
  // The final progress line does not depend on when ffmpeg reported, so it can be compared whole.
  EXPECT_EQ(lines.back(), bridge_events.back());
  EXPECT_EQ(testing::read_file(bridge_result["output_path"].get<std::string>()), bridge_bytes);
}

TEST(CommandLine, TerminalViewRedrawsInPlaceAndEndsWithOneLinePerFile) {
  TempDir dir;
  make_clip(dir / "one.mov", "640x480", 6);
  make_clip(dir / "two.mov", "640x480", 6);
  testing::write_file(dir / "notes.txt", "hej");
  // Two jobs run side by side, and each clip has 6 × 25 = 150 frames to report progress on. The
  // text file is refused as an unknown type, which is why the status is 1.
  TerminalRun run({"convert", "-j", "2", "-p", "video_prores_hq", "one.mov", "two.mov", "notes.txt"}, dir.path(), 60);
  ASSERT_EQ(run.wait(), 1);

  EXPECT_GT(run.screen().cursor_ups(), 0) << "the progress lines were not redrawn in place";
  // Searched in the raw bytes, because the finished lines have replaced the progress on the final
  // screen.
  EXPECT_NE(run.bytes().find("%"), std::string::npos) << "no progress was shown";
  std::vector<std::string> lines = run.screen().lines();
  // Three files and the summary: a progress line that was not erased would make a fifth.
  ASSERT_EQ(lines.size(), 4u) << run.bytes();
  EXPECT_EQ(lines.back(), "2 av 3 klara · 1 fel");
  lines.pop_back();
  // With two jobs the order of finishing is not fixed, so the lines are sorted. In UTF-8 ✓ comes
  // before ✗, which puts notes.txt last.
  std::sort(lines.begin(), lines.end());
  // The two spaces at the end belong to the check: the name must stop there and be followed by the
  // time.
  EXPECT_EQ(lines[0].rfind("✓ one.mov → one_proresHQ.mov  ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("✓ two.mov → two_proresHQ.mov  ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("✗ notes.txt: okänd filtyp", 0), 0u) << lines[2];
}

TEST(CommandLine, InterruptStopsEveryJobKeepsWhatFinishedAndLeavesNoPartialFile) {
  // Makes this process the new parent of any descendant whose own parent has gone. A tool that
  // outlived klarvo would then be found by children_left, so this has to be set before the run
  // starts.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir dir;
  make_clip(dir / "a.mov", "160x120", 1);
  // 30 seconds at 25 frames make 750 large frames, so this job should still be at work when the
  // interrupt comes. With -j 1 the third clip is then waiting, which covers a job that never
  // began.
  make_clip(dir / "b.mov", "1280x720", 30);
  make_clip(dir / "c.mov", "1280x720", 30);
  TerminalRun run({"convert", "-j", "1", "-p", "video_prores_hq", "a.mov", "b.mov", "c.mov"}, dir.path(), 100);
  // The key may be typed only once the first job is reported done and the second is on the screen;
  // earlier, there would be no finished output to keep.
  ASSERT_TRUE(run.read_until([](const Screen& s) { return has_line_starting(s, "✓ a.mov") && has_line_starting(s, "b.mov"); }))
      << run.bytes();
  run.type("\x03");
  // 128 + 2, the shell's number for SIGINT. exit_status gives the same 130 whether klarvo exits
  // with that number or dies from the signal.
  EXPECT_EQ(run.wait(), 130);

  EXPECT_EQ(children_left(), std::vector<std::string>{});
  // The finished output of a.mov stays. Neither b.mov nor c.mov may have left anything, not even
  // under a hidden name, since names_in lists those too.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.mov", "b.mov", "c.mov", "a_proresHQ.mov"}));
  EXPECT_TRUE(has_line_starting(run.screen(), "✗ b.mov: avbruten")) << run.bytes();
  EXPECT_EQ(run.screen().lines().back(), "1 av 3 klara · 2 avbrutna") << run.bytes();
  // The kept file must also be readable as a movie, not just present.
  const Finished probe = run_program("/usr/bin/ffprobe", {"-v", "error", "-show_format", "a_proresHQ.mov"}, dir.path());
  EXPECT_EQ(probe.status, 0) << probe.err;
}

TEST(CommandLine, GnuParallelConvertsEachFileOnceAndAResumedRunSkipsThemAll) {
  TempDir dir;
  make_clip(dir / "clip1.mov", "160x120", 1);
  make_clip(dir / "clip2.mp4", "160x120", 1);
  make_still(dir / "still1.png");
  make_still(dir / "still2.png");
  make_frames(dir / "shot", 5);
  const std::vector<std::string> sources = {"clip1.mov", "clip2.mp4", "still1.png", "still2.png", "shot"};
  const std::vector<std::string> outputs = {"clip1_h264_crf20.mp4", "clip2_h264_crf20.mp4", "still1_DisplayP3.png",
                                            "still2_DisplayP3.png", "shot/shot.mp4"};
  TempDir home;
  // env sets HOME and then starts parallel. --quote keeps "Display P3" one argument on its way
  // through the shell, and what follows ":::" is handed out one source at a time. klarvo gets -j 1
  // because parallel does the sharing out.
  const auto run_parallel = [&](const std::string& extra) {
    // GNU parallel keeps a folder under HOME; here it is the test's own.
    std::vector<std::string> args = {"HOME=" + home.path().string(), "/usr/bin/parallel", "--will-cite", "--quote", "-j", "2", (testing::bin_dir() / "klarvo").string(), "convert", "-j", "1",
                                     "--icc", "convert", "--profile", "Display P3"};
    if (!extra.empty()) args.push_back(extra);
    args.push_back(":::");
    args.insert(args.end(), sources.begin(), sources.end());
    return run_program("/usr/bin/env", args, dir.path());
  };

  const Finished first = run_parallel("");
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  // Remembers the identity and time of each output after the first run, for comparison with the
  // second.
  std::map<std::string, struct stat> written;
  for (const std::string& output : outputs) {
    const Finished probe = run_program("/usr/bin/ffprobe", {"-v", "error", "-show_streams", output}, dir.path());
    EXPECT_EQ(probe.status, 0) << output << probe.err;
    ASSERT_EQ(stat((dir / output).c_str(), &written[output]), 0) << output;
  }
  EXPECT_EQ(lines_of(first.out).size(), 2 * sources.size()) << first.out;  // a line and a summary per file

  const Finished again = run_parallel("--skip-existing");
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  for (const std::string& output : outputs) {
    struct stat now {};
    ASSERT_EQ(stat((dir / output).c_str(), &now), 0);
    // Two checks for two ways of writing again: a file renamed into place has another inode, and
    // one rewritten where it stands has another modification time.
    EXPECT_EQ(now.st_ino, written[output].st_ino) << output;
    EXPECT_EQ(now.st_mtim.tv_nsec, written[output].st_mtim.tv_nsec) << output;
  }
  std::size_t skipped = 0;
  // A line for a skipped source begins with an en dash, not a hyphen.
  for (const std::string& line : lines_of(again.out)) skipped += line.rfind("– ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(skipped, sources.size()) << again.out;
}


// The width `klarvo info --json` reads of a still.
json still_width(const fs::path& folder, const std::string& name) {
  const Finished info = klarvo({"info", "--json", name}, folder);
  // A failed run gives JSON null, which equals no width, so the caller's comparison fails with a
  // message and no parse error is thrown.
  return info.status == 0 ? json::parse(info.out)["width"] : json();
}

// One file, one job: of two sources that name one output only the first runs, the later one is
// refused with the first one's name, and the output is the first one's.
TEST(CommandLine, TwoSourcesToOneOutputRunOnceAndTheLaterIsRefused) {
  TempDir dir;
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), dir / "photo.jpg");  // 300 wide
  make_still(dir / "photo.png");                                                    // 64 wide
  make_clip(dir / "clip.mov", "160x120", 1);
  make_clip(dir / "clip.mp4", "160x120", 1);
  // A link to the folder itself gives photo.png a second path. The output beside linked/photo.png
  // then has another spelling but is the same file as the one beside photo.jpg, so comparing paths
  // as text would miss the clash.
  fs::create_directory_symlink(dir.path(), dir / "linked");
  // The two stills differ in width, so the width of the output tells which source it came from.
  // Each pair is tried in both orders to show that the place on the command line decides, not the
  // type.
  const struct {
    std::vector<std::string> args;
    std::string refused;  // the line of the later source
    std::string output;
    json width;  // of the output, when a still
  } cases[] = {
      {{"-p", "image_jpeg", "photo.jpg", "photo.png"}, "✗ photo.png: samma utfil som photo.jpg", "photo_q95.jpg", 300},
      {{"-p", "image_jpeg", "photo.png", "photo.jpg"}, "✗ photo.jpg: samma utfil som photo.png", "photo_q95.jpg", 64},
      {{"-p", "image_jpeg", "photo.jpg", "linked/photo.png"}, "✗ linked/photo.png: samma utfil som photo.jpg", "photo_q95.jpg", 300},
      {{"-j", "2", "-p", "video_prores_proxy", "clip.mov", "clip.mp4"}, "✗ clip.mp4: samma utfil som clip.mov", "clip_proxy.mov", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished run = klarvo(args, dir.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // The refused source must be named as it was typed, with its folder, and must name the source
    // that got the output.
    EXPECT_EQ(line_starting(lines, "✗ "), c.refused);
    EXPECT_EQ(line_starting(lines, "✓ "), "✓ " + c.args[c.args.size() - 2] + " → " + (dir / c.output).string());
    EXPECT_EQ(lines.back(), "1 av 2 klara · 1 fel");
    if (!c.width.is_null()) {
      EXPECT_EQ(still_width(dir.path(), c.output), c.width);
    }
    // The next case uses the same output name. A file left there from another source would be held
    // back as foreign, and the case would no longer test the clash.
    fs::remove(dir / c.output);
  }
}

// Two processes are not told of each other: both may write one output. Each writes it whole under a
// hidden name and renames it in, so the file is always one of theirs whole, never a mix, and nothing
// else is left.
TEST(CommandLine, TwoProcessesToOneOutputLeaveOneWholeFile) {
  TempDir dir;
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), dir / "photo.jpg");
  make_still(dir / "photo.png");
  Finished first, second;
  // The two runs overlap: one is started from a second thread while this one starts the other.
  // `first` is written by that thread, so it may be read only after the join.
  std::thread other([&] { first = klarvo({"convert", "-p", "image_jpeg", "photo.jpg"}, dir.path()); });
  second = klarvo({"convert", "-p", "image_jpeg", "photo.png"}, dir.path());
  other.join();
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"photo.jpg", "photo.png", "photo_q95.jpg"}));
  const json width = still_width(dir.path(), "photo_q95.jpg");
  // Either process may be the last to rename its file in, so both widths are right. A readable
  // width also shows that the image can be opened.
  EXPECT_TRUE(width == 300 || width == 64) << width;
}

// A path that is not there, or cannot be read, is named on standard error and fails the command
// before any tool is started for it.
TEST(CommandLine, APathThatIsNotThereIsNamedOnStandardErrorAndStartsNoTool) {
  TempDir dir;
  const fs::path log = dir / "tools.log";
  testing::make_logging_tools(dir / "tools", log);
  // The sources are kept apart from the tools and their log, so the list of names at the end holds
  // only what klarvo found or wrote.
  const fs::path work = dir / "work";
  fs::create_directories(work);
  make_still(work / "still.png");
  // The link exists but its target does not, so a check that looks only at the link itself would
  // take it for a file.
  fs::create_symlink("gone.mov", work / "dangling.mov");
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), work / "locked.jpg");
  fs::permissions(work / "locked.jpg", fs::perms::none);
  // PATH holds this folder alone, so a tool that is looked up by name can be found nowhere else.
  const std::string path = "PATH=" + (dir / "tools").string();
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"info", "nothere.mp4"}, "", "klarvo info: nothere.mp4: finns inte\n"},
      {{"info", "--json", "nothere.mp4"},
       R"({"path":"nothere.mp4","kind":"missing","label":"nothere.mp4","png_count":null,"width":null,"height":null,"has_audio":null})"
       "\n",
       "klarvo info: nothere.mp4: finns inte\n"},
      {{"info", "dangling.mov"}, "", "klarvo info: dangling.mov: finns inte\n"},
      {{"convert", "nothere.mov"}, "0 av 1 klara · 1 fel\n", "klarvo convert: nothere.mov: finns inte\n"},
      {{"convert", "-p", "video_prores_hq", "dangling.mov", "gone/"}, "0 av 2 klara · 2 fel\n",
       "klarvo convert: dangling.mov: finns inte\nklarvo convert: gone/: finns inte\n"},
      {{"convert", "-n", "nothere.mov"}, "", "klarvo convert: nothere.mov: finns inte\n"},
      {{"info", "locked.jpg"}, "", "klarvo info: locked.jpg: kan inte läsas\n"},
      {{"convert", "locked.jpg"}, "0 av 1 klara · 1 fel\n", "klarvo convert: locked.jpg: kan inte läsas\n"},
  };
  // Root reads a file whatever its permissions say, unless it gives up the power to.
  const auto as_reader = [&](const std::vector<std::string>& args) {
    // Root passes over file permissions through these two capabilities. With them out of the
    // bounding set, the program that setpriv starts cannot get them back, and the locked file is
    // unreadable for it as well.
    std::vector<std::string> command = {"--bounding-set", "-dac_override,-dac_read_search", "/usr/bin/env", path,
                                        (testing::bin_dir() / "klarvo").string()};
    command.insert(command.end(), args.begin(), args.end());
    return geteuid() == 0 ? run_program("/usr/bin/setpriv", command, work) : klarvo_in({path}, args, work);
  };
  for (const auto& c : cases) {
    const Finished run = as_reader(c.args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
    // The log is not cleared between cases, so a tool started in one would also fail those after
    // it. The mixed run below has real work to do and therefore comes last.
    EXPECT_FALSE(fs::exists(log)) << c.args.back() << ": " << testing::read_file(log);
  }
  // With a path that is there the batch goes on, and its output is the only file written.
  const Finished mixed = klarvo_in({path}, {"convert", "-p", "image_jpeg", "nothere.png", "still.png"}, work);
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, "klarvo convert: nothere.png: finns inte\n");
  EXPECT_EQ(lines_of(mixed.out).back(), "1 av 2 klara · 1 fel");
  // The output of still.png is the only new name; the dangling link and the locked file are left
  // as they were.
  EXPECT_EQ(names_in(work), (std::set<std::string>{"still.png", "still_q95.jpg", "dangling.mov", "locked.jpg"}));
}

// An output at the name that klarvo did not write for this source and preset is replaced only with
// --overwrite; klarvo's own earlier output of it is replaced without a question.
TEST(CommandLine, AFileSomeoneElseWroteIsReplacedOnlyWithOverwrite) {
  TempDir dir;
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), dir / "photo.jpg");
  make_still(dir / "photo.png");
  const fs::path output = dir / "photo_q95.jpg";
  // Puts the extra flags before the source and keeps the preset fixed, so every run in this test
  // aims at the same output name.
  const auto convert = [&](std::vector<std::string> extra, const std::string& source) {
    std::vector<std::string> args = {"convert", "-p", "image_jpeg"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(source);
    return klarvo(args, dir.path());
  };
  const std::string held_back = "– photo.jpg: utfilen finns redan (använd --overwrite)";
  const std::string done = "✓ photo.jpg → " + output.string();

  // Someone's own file: kept, and the source counts as skipped.
  testing::write_file(output, "someone's notes");
  Finished run = convert({}, "photo.jpg");
  // Being held back is not a failure: the status is 0 and the summary counts the file as one that
  // was there already.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines_of(run.out), (std::vector<std::string>{held_back, "0 av 1 klara · 1 fanns redan"}));
  EXPECT_EQ(testing::read_file(output), "someone's notes");
  run = convert({"-n"}, "photo.jpg");
  // The dry run tells of the obstacle beforehand, in the same words as the real run and without a
  // summary.
  EXPECT_EQ(lines_of(run.out), std::vector<std::string>{held_back});
  run = convert({"--json"}, "photo.jpg");
  // Parsing the whole output as one value also checks that nothing else was printed, since text
  // after the first value would be an error.
  const json line = json::parse(run.out);
  EXPECT_EQ(line["skipped"], true);
  EXPECT_EQ(line["ok"], false);
  EXPECT_EQ(line["text"]["key"], "cli.batch.output_foreign");
  EXPECT_EQ(testing::read_file(output), "someone's notes");

  // --overwrite replaces it.
  run = convert({"--overwrite"}, "photo.jpg");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(line_starting(lines_of(run.out), "✓ "), done);
  // 300 is the width of photo.jpg, so the notes have been replaced by the converted image.
  EXPECT_EQ(still_width(dir.path(), "photo_q95.jpg"), 300);

  // klarvo's own output of this source and preset is replaced as it stands.
  struct stat before {};
  ASSERT_EQ(stat(output.c_str(), &before), 0);
  run = convert({}, "photo.jpg");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(line_starting(lines_of(run.out), "✓ "), done);
  struct stat after {};
  ASSERT_EQ(stat(output.c_str(), &after), 0);
  // The old file still holds its inode while the new one is written beside it, so a different
  // number shows that the output was replaced and not just left in place.
  EXPECT_NE(after.st_ino, before.st_ino);

  // klarvo's output of another source is someone else's to this one.
  fs::remove(output);
  ASSERT_EQ(convert({}, "photo.png").status, 0);
  run = convert({}, "photo.jpg");
  EXPECT_EQ(lines_of(run.out).front(), held_back);
  EXPECT_EQ(still_width(dir.path(), "photo_q95.jpg"), 64);
}

// No name can end a report line early or move the cursor: control characters are shown escaped.
TEST(CommandLine, ANameWithAControlCharacterCannotForgeALine) {
  TempDir dir;
  // The name carries a newline, a made-up result line with a time after two spaces, and the
  // sequence that erases a row. Printed as it is, it would look like a second finished file.
  const std::string name = "a\n✓ forged.png → x  0:00\x1b[2K.png";
  make_still(dir / name);
  const Finished run = klarvo({"convert", "-p", "image_jpeg", name, "gone\r.png"}, dir.path());
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = lines_of(run.out);
  // One line for the converted file and the summary. The missing file is named on standard error
  // only, so a third line would mean that the newline got through.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const std::string shown = "a\\n✓ forged.png → x  0:00\\e[2K";
  // line_starting is of no use here, because the name itself contains two spaces and would be cut
  // there. The beginning of the line is compared directly instead.
  EXPECT_EQ(lines[0].rfind("✓ " + shown + ".png → " + dir.path().string() + "/" + shown + "_q95.jpg  ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "1 av 2 klara · 1 fel");
  EXPECT_EQ(run.err, "klarvo convert: gone\\r.png: finns inte\n");
  const Finished info = klarvo({"info", name}, dir.path());
  EXPECT_EQ(lines_of(info.out).front(), shown + ".png (bild)");
}

// --skip-existing passes over an output only when it is whole: one cut short is made again.
TEST(CommandLine, SkipExistingSkipsOnlyAWholeOutput) {
  TempDir dir;
  make_clip(dir / "clip.mov", "160x120", 2);
  const fs::path output = dir / "clip_h264_crf20.mp4";
  ASSERT_EQ(klarvo({"convert", "clip.mov"}, dir.path()).status, 0);
  // The bytes of a real output serve as the whole case and as the material for the cut ones. Half
  // of it and all but the last 4096 bytes are both to be seen as incomplete, so a file nearly at
  // full length is not enough.
  const std::string whole = testing::read_file(output);
  const std::string skipped = "– clip.mov: fanns redan (" + output.string() + ")";
  const struct {
    std::string bytes;  // at the output name before the run
    bool skipped;
  } cases[] = {
      {whole, true},
      {whole.substr(0, whole.size() / 2), false},
      {whole.substr(0, whole.size() - 4096), false},
      {"not a video at all", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    testing::write_file(output, c.bytes);
    const Finished run = klarvo({"convert", "--skip-existing", "clip.mov"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string first = lines_of(run.out).front();
    // A skipped line has no time and is compared as it is. A converted line ends in a time that
    // varies, so line_starting cuts that off first.
    EXPECT_EQ(c.skipped ? first : line_starting({first}, "✓ "), c.skipped ? skipped : "✓ clip.mov → " + output.string());
    // Whether skipped or made again, the output must have its full length in the end.
    EXPECT_EQ(testing::read_file(output).size(), whole.size());
  }
}

// klarvo run with `locale` (NAME=VALUE settings) as its only locale variables.
Finished klarvo_in(const std::vector<std::string>& locale, const std::vector<std::string>& args, const fs::path& folder) {
  // env takes the leading NAME=VALUE words as settings and the first other word as the program.
  // Because the test's own locale variables were removed at the start, those given here are the
  // only ones. An empty list runs klarvo with none.
  std::vector<std::string> command = locale;
  command.push_back((testing::bin_dir() / "klarvo").string());
  command.insert(command.end(), args.begin(), args.end());
  return run_program("/usr/bin/env", command, folder);
}

// Letters and words that only Swedish text has; English output shows none of them.
bool reads_swedish(const std::string& text) {
  // One match is enough. The spaces around the short words keep them from matching inside English
  // ones, as "av" would in "have".
  for (const char* swedish : {"å", "ä", "ö", "Å", "Ä", "Ö", " och ", " eller ", " av ", " för ", " inte ", " klara"}) {
    if (text.find(swedish) != std::string::npos) return true;
  }
  return false;
}

// A set of locale variables and the language klarvo is expected to answer in under it: English
// when `english` is true, otherwise Swedish.
struct Spoken {
  std::vector<std::string> locale;
  bool english;
};

// No locale and LANG=C both fall back to Swedish. The last two entries test precedence:
// LC_MESSAGES wins over LANG, and the first language in LANGUAGE wins over LANG.
const std::vector<Spoken> kLocales = {
    {{"LANG=sv_SE.UTF-8"}, false},
    {{}, false},
    {{"LANG=C"}, false},
    {{"LANG=en_US.UTF-8"}, true},
    {{"LANG=sv_SE.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, true},
    {{"LANG=en_US.UTF-8", "LANGUAGE=sv_SE:en"}, false},
};

// Labels a failed check with the settings it ran under, since the checks in the loops are the same
// for each locale.
std::string shown(const std::vector<std::string>& locale) {
  std::string text;
  for (const std::string& setting : locale) text += setting + " ";
  return text.empty() ? "(no locale)" : text;
}

TEST(CommandLineLanguage, HelpAndMistakesFollowTheDesktopsLanguage) {
  TempDir dir;
  make_still(dir / "still.png");
  const std::string before = testing::read_file(dir / "still.png");
  for (const Spoken& spoken : kLocales) {
    const Finished help = klarvo_in(spoken.locale, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(spoken.english ? "Usage: klarvo [FILE...]" : "Användning: klarvo [FIL...]", 0), 0u)
        << shown(spoken.locale) << help.out;
    for (const char* command : {"convert", "info", "presets", "profiles"}) {
      const Finished command_help = klarvo_in(spoken.locale, {command, "--help"}, dir.path());
      // Works both ways: Swedish help must show some Swedish, and English help must have no
      // untranslated remainder.
      EXPECT_EQ(reads_swedish(command_help.out), !spoken.english) << shown(spoken.locale) << command_help.out;
    }

    const Finished mistake = klarvo_in(spoken.locale, {"convert", "--crf", "99", "still.png"}, dir.path());
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.err, spoken.english
                               ? "klarvo convert: invalid value for --crf: a whole number from 0 to 51 (see klarvo convert --help)\n"
                               : "klarvo convert: ogiltigt värde för --crf: ett heltal från 0 till 51 (se klarvo convert --help)\n")
        << shown(spoken.locale);

    const Finished refused = klarvo_in(spoken.locale, {"convert", "-p", "video_h264_mp4", "still.png"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, spoken.english ? "✗ still.png: preset video_h264_mp4 does not suit an image\n0 of 1 done · 1 failed\n"
                                          : "✗ still.png: preset video_h264_mp4 passar inte en bild\n0 av 1 klara · 1 fel\n")
        << shown(spoken.locale);

    // A JSON line says it in the same language and keeps the text itself for a reader of its own.
    const Finished lines = klarvo_in(spoken.locale, {"convert", "--json", "-p", "video_h264_mp4", "still.png"}, dir.path());
    EXPECT_EQ(lines.status, 1);
    // The run prints a single JSON value, the refusal, with no summary line after it; anything
    // more would make the parse fail.
    const nlohmann::json result = nlohmann::json::parse(lines.out);
    EXPECT_EQ(result["message"], spoken.english ? "preset video_h264_mp4 does not suit an image"
                                                : "preset video_h264_mp4 passar inte en bild");
    // The same in both languages: a key and its values in place of a sentence. The kind of file is
    // itself a key with values, so it can be translated along with the rest.
    EXPECT_EQ(result["text"], nlohmann::json::parse(R"({"key": "cli.plan.preset_does_not_fit", "values":
        {"preset": "video_h264_mp4", "kind": {"key": "cli.plan.an_image", "values": {}}}})"));
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"still.png"});
  EXPECT_EQ(testing::read_file(dir / "still.png"), before);
}

TEST(CommandLineLanguage, NumbersTakeTheLanguagesDecimalSign) {
  TempDir dir;
  // 15 frames at 12.5 a second last 15 / 12.5 = 1.2 seconds, so both the rate and the duration
  // have a fraction to show.
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=12.5", "-frames:v", "15", "-c:v", "mpeg4",
                   (dir / "clip.mov").string()});
  // 998 frames at 1000 a second last 0.998 seconds, which rounds to 1.00 at two decimals. Rounding
  // the fraction apart from the seconds would lose the carry.
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1000", "-frames:v", "998", "-c:v", "mpeg4",
                   (dir / "almost.mov").string()});
  for (const Spoken& spoken : kLocales) {
    const Finished info = klarvo_in(spoken.locale, {"info", "clip.mov"}, dir.path());
    ASSERT_EQ(info.status, 0) << info.err;
    // The values start in the same column under both languages. "Längd" is five letters but six
    // bytes, so its padding has to count letters.
    const std::vector<std::string> expected =
        spoken.english ? std::vector<std::string>{"  FPS               12.5", "  Duration          0:01.20", "  Audio             none"}
                       : std::vector<std::string>{"  FPS               12,5", "  Längd             0:01,20", "  Audio             ingen"};
    for (const std::string& line : expected) {
      // The added newline makes the value end the line, so "12.5" is not found inside a longer
      // number such as 12.50.
      EXPECT_NE(info.out.find(line + "\n"), std::string::npos) << shown(spoken.locale) << line << "\n" << info.out;
    }
    EXPECT_EQ(reads_swedish(info.out), !spoken.english) << info.out;

    // A duration just short of a whole second rounds up as a whole, fraction and seconds together.
    const Finished almost = klarvo_in(spoken.locale, {"info", "almost.mov"}, dir.path());
    const std::string whole = spoken.english ? "  Duration          0:01.00\n" : "  Längd             0:01,00\n";
    EXPECT_NE(almost.out.find(whole), std::string::npos) << shown(spoken.locale) << almost.out;

    // The JSON record is the probe's own, in no language.
    const Finished record = klarvo_in(spoken.locale, {"info", "--json", "clip.mov"}, dir.path());
    // The rate is a string with a decimal point under every locale, so a script that reads the
    // record need not know the desktop's language.
    EXPECT_NE(record.out.find(R"("fps":"12.5")"), std::string::npos) << record.out;
  }
}

}  // namespace
}  // namespace klarvo
