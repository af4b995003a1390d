// The image job: its names and arguments, its refusals, the strip rewrite on real outputs, and that
// no failure ever touches the source.
#include "jobs/image_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formats/colour_walk.h"
#include "media/image_probe.h"
#include "process/process.h"
#include "support/odd_profiles.h"
#include "support/png_bomb.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// The result of find_preset is unwrapped without a check, so the ids in the tables below have to
// be ones it knows.
Preset preset(const std::string& id) { return find_preset(id).value(); }

// With nothing but a mode given, a case has no profile, the relative intent and quality 95. That
// default is why the plain JPEG cases expect "95" in the arguments and "_q95" in the file name.
ImageOptions options(std::string mode, std::optional<std::string> profile = std::nullopt, std::string intent = "relative",
                     std::uint8_t quality = 95) {
  // The strings are taken by value and moved on, so a case can pass literals and temporaries and
  // the options own their text.
  return {std::move(mode), std::move(profile), std::move(intent), quality};
}

// ---- planning ----

struct PlanCase {
  // A plain C string, used both for PrintTo and for the test name; it may hold only letters,
  // digits and underscores, as GoogleTest demands of parameter names.
  const char* name;
  std::string input;
  std::string preset_id;
  ImageOptions options;
  std::vector<std::string> args;  // empty when refused
  // Read together with `args`: the output path when `args` has items, the refusal shown to the
  // user when it is empty.
  std::string output_or_refusal;
};
// Cases are shown by name in test listings.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }


// Gives the table one test per row, so a failing row is reported under its own name and the others
// still run.
class ImagePlanTable : public ::testing::TestWithParam<PlanCase> {};

// Planning is tested on its own here: no tool is started, and the paths in the table need not
// exist.
TEST_P(ImagePlanTable, ArgumentsAndName) {
  const PlanCase& c = GetParam();
  const Result<ImagePlan, Text> plan = plan_image(c.input, preset(c.preset_id), c.options);
  // An accepted plan has at least "-s format ...", so an empty list is free to mean a refusal. The
  // ASSERT in each branch ends the test before error() or value() is read from a result that holds
  // the other one.
  if (c.args.empty()) {
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), c.output_or_refusal);
  } else {
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan.value().args, c.args);
    EXPECT_EQ(plan.value().output_path, c.output_or_refusal);
  }
}

// The planner hands this path on as one argument, space included, while the output name takes
// "DisplayP3" from it.
const std::string kP3 = "/Library/ColorSync/Display P3.icc";

// The rows fix how a name is put together: the input without its extension, then the mode's
// suffix, then "_q" and the quality for JPEG alone. Quality 250 becomes 100 in both the argument
// and the name. An intent in another spelling falls back to "relative", but a mode in another
// spelling is refused. A profile given along with strip is ignored. The paths are normalised
// before they are compared: "/p/./x/../photo.tiff" is "/p/photo.tiff", which is also the TIFF
// output, so it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImagePlanTable,
    ::testing::Values(
        PlanCase{"jpeg_quality", "/p/photo.png", "image_jpeg", options(""),
                 {"-s", "format", "jpeg", "-s", "formatOptions", "95"}, "/p/photo_q95.jpg"},
        PlanCase{"quality_above_100", "/p/photo.png", "image_jpeg", options("", {}, "relative", 250),
                 {"-s", "format", "jpeg", "-s", "formatOptions", "100"}, "/p/photo_q100.jpg"},
        PlanCase{"quality_zero", "/p/photo.png", "image_jpeg", options("", {}, "relative", 0),
                 {"-s", "format", "jpeg", "-s", "formatOptions", "0"}, "/p/photo_q0.jpg"},
        PlanCase{"convert_perceptual", "/p/photo.jpg", "image_png", options("convert", kP3, "perceptual"),
                 {"-s", "format", "png", "--matchToWithIntent", kP3, "perceptual"}, "/p/photo_DisplayP3.png"},
        PlanCase{"intent_spelled_otherwise", "/p/photo.jpg", "image_png", options("convert", kP3, "Perceptual"),
                 {"-s", "format", "png", "--matchToWithIntent", kP3, "relative"}, "/p/photo_DisplayP3.png"},
        PlanCase{"convert_to_jpeg", "/p/photo.tif", "image_jpeg", options("convert", kP3, "absolute", 90),
                 {"-s", "format", "jpeg", "-s", "formatOptions", "90", "--matchToWithIntent", kP3, "absolute"},
                 "/p/photo_DisplayP3_q90.jpg"},
        PlanCase{"assign", "/p/photo.jpg", "image_tiff", options("assign", "/x/ROMM RGB.icc"),
                 {"-s", "format", "tiff", "--embedProfile", "/x/ROMM RGB.icc"}, "/p/photo_ProPhotoROMM.tiff"},
        PlanCase{"strip_tiff", "/p/photo.png", "image_tiff", options("strip"), {"-s", "format", "tiff"},
                 "/p/photo_stripped.tiff"},
        PlanCase{"strip_jpeg", "/p/photo.png", "image_jpeg", options("strip", kP3, "relative", 80),
                 {"-s", "format", "jpeg", "-s", "formatOptions", "80"}, "/p/photo_stripped_q80.jpg"},
        PlanCase{"heic", "/p/photo.png", "image_heic", options(""), {"-s", "format", "heic"}, "/p/photo.heic"},
        PlanCase{"no_extension", "/p/photo", "image_png", options(""), {"-s", "format", "png"}, "/p/photo.png"},
        PlanCase{"bare_file_name", "photo.png", "image_jpeg", options(""),
                 {"-s", "format", "jpeg", "-s", "formatOptions", "95"}, "photo_q95.jpg"},
        PlanCase{"assign_without_profile", "/p/photo.png", "image_png", options("assign"), {},
                 "assign valt men ingen ICC-profil angiven"},
        PlanCase{"convert_without_profile", "/p/photo.png", "image_png", options("convert"), {},
                 "convert valt men ingen ICC-profil angiven"},
        PlanCase{"unknown_mode", "/p/photo.png", "image_png", options("Strip", kP3), {}, "okänt icc_mode: Strip"},
        PlanCase{"own_format_names_the_source", "/p/photo.png", "image_png", options(""), {},
                 "utfilen är samma som källfilen"},
        PlanCase{"same_file_after_normalising", "/p/./x/../photo.tiff", "image_tiff", options(""), {},
                 "utfilen är samma som källfilen"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- running, with a stand-in tool that records its arguments ----

class ImageJob : public ::testing::Test {
 protected:
  // A tool that records a conversion's arguments one per line, then runs `body` with $out set to the
  // output path. Asked for properties, it prints `source_answer` before a conversion has run (the
  // job's look at its source) and `output_answer` after (the job's look at its output).
  Platform stand_in(const std::string& body, const std::string& output_answer = "",
                    const std::string& source_answer = "") {
    // The answers go into files that the script prints with cat, so their text needs no quoting
    // for the shell. A later stand_in() in the same test overwrites them.
    write_file(tools_ / "source-answer", source_answer);
    write_file(tools_ / "output-answer", output_answer);
    const std::string args = (tools_ / "args").string();
    // Each stand-in is another program: answers kept from an earlier one must not stand for it.
    const fs::path program = tools_ / ("sips-" + std::to_string(++stand_ins_));
    // A call that starts with "-g" is a question; a conversion starts with "-s". The loop leaves
    // the last argument in $out, which works because the job puts the output path last. The
    // redirection creates the args file before `body` runs, and the exit status of `body` becomes
    // that of the tool.
    make_executable_script(program, "if [ \"$1\" = -g ]; then\n"
                                            "  if [ -e '" + args + "' ]; then cat '" + (tools_ / "output-answer").string() +
                                            "'; else cat '" + (tools_ / "source-answer").string() + "'; fi\n"
                                            "  exit 0\n"
                                            "fi\n"
                                            "for a; do printf '%s\\n' \"$a\"; out=\"$a\"; done > '" + args + "'\n" +
                                            body + "\n");
    // Everything but the program stays as on the real platform.
    Platform platform = default_platform();
    platform.sips_program = program.string();
    return platform;
  }
  // A missing record gives a text that no recorded arguments could equal, so "the tool was not
  // started" can be checked like any other value.
  std::string recorded() { return fs::exists(tools_ / "args") ? read_file(tools_ / "args") : "<not run>"; }
  // Jobs work on a copy, since they write beside their source and the fixtures must stay as they
  // are. copy_file throws when the name is taken, so a test uses each name once.
  fs::path source(const std::string& name, const std::string& fixture_name) {
    fs::copy_file(fixture("image/" + fixture_name), dir_ / name);
    return dir_ / name;
  }
  // Hidden files are listed too, so a temporary output left behind by a job makes these
  // comparisons fail. The names are sorted because a directory is read in no fixed order.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  TempDir tools_;
  // Numbers the programs "sips-1", "sips-2" and so on within one test.
  int stand_ins_ = 0;
};

TEST_F(ImageJob, RunsTheToolWithOneArgumentPerItem) {
  // The quotes and spaces in the name would be split or swallowed if the command passed through a
  // shell; here the name has to arrive as one line of the record.
  const fs::path input = source("my \"best\" photo.png", "pillow_icc_profile.png");
  const std::string p3 = (fs::path(KLARVO_TEST_DATA_DIR) / "icc/Display P3.icc").string();
  // The body makes an empty file and prints nothing, so the check of the output rests on the "-g"
  // answer, which names the format and the profile the conversion asked for.
  const JobResult r = run_image("job-1", input.string(), preset("image_jpeg"), options("convert", p3, "saturation", 70),
                                stand_in(": > \"$out\"", "  format: jpeg\n  profile: Display P3\n"));
  const std::string output = (dir_ / "my \"best\" photo_DisplayP3_q70.jpg").string();
  EXPECT_EQ(testing::without_text(write_value(r)).dump(),
            json({{"job_id", "job-1"}, {"ok", true}, {"message", "klart"}, {"output_path", output}, {"detail", nullptr}}).dump());
  // The expected record stops after "--out", because the name that follows is picked by the job at
  // run time. The "-g all" before the input asks the tool to report on its output in the same run.
  const std::string args = "-s\nformat\njpeg\n-s\nformatOptions\n70\n--matchToWithIntent\n" + p3 + "\nsaturation\n" +
                           "-g\nall\n" + input.string() + "\n--out\n";
  const std::string recorded_args = recorded();
  // Has to hold before the rest is cut off below; a shorter record would make substr throw.
  ASSERT_TRUE(recorded_args.starts_with(args)) << recorded_args;
  // The tool writes a hidden file of the same kind beside the target, renamed onto it once checked.
  const fs::path written = recorded_args.substr(args.size(), recorded_args.size() - args.size() - 1);
  EXPECT_EQ(written.parent_path(), dir_.path());
  EXPECT_TRUE(written.filename().string().starts_with(".klarvo-")) << written;
  EXPECT_EQ(written.extension(), ".jpg");
  // Gone because it was renamed to the target, not because it was cleaned up after a failure: the
  // result above is "klart".
  EXPECT_FALSE(fs::exists(written));
}

// The tool reads back what it wrote in the same run; only a tool that says nothing of it is asked again.
TEST_F(ImageJob, TheToolsOwnAnswerOnTheWrittenFileIsTheCheck) {
  const fs::path input = source("photo.png", "androidx_media3test.png");
  // The path on a line of its own ties the answer to the file just written. The two sources of
  // truth are made to disagree in this test, so the message shows which one the job believed: here
  // the run says tiff and a later question would say png.
  const std::string says_tiff = ": > \"$out\"; printf '%s\\n  format: tiff\\n' \"$out\"";
  EXPECT_EQ(run_image("j", input.string(), preset("image_tiff"), options(""), stand_in(says_tiff, "  format: png\n"))
                .message,
            "klart");
  // The other way round: the wrong format told during the run fails the job, though asking again
  // would have given the right one.
  const std::string says_png = ": > \"$out\"; printf '%s\\n  format: png\\n' \"$out\"";
  EXPECT_EQ(run_image("j", input.string(), preset("image_tiff"), options(""), stand_in(says_png, "  format: tiff\n"))
                .message,
            "utfilen har fel format: png");
  // An answer about another file is no answer about this one.
  const std::string says_other = ": > \"$out\"; printf '/elsewhere.tiff\\n  format: tiff\\n'";
  // The path printed is not the output's, so the job asks again and gets "png". Had it taken the
  // first answer, the result would have been "klart".
  EXPECT_EQ(run_image("j", input.string(), preset("image_tiff"), options(""), stand_in(says_other, "  format: png\n"))
                .message,
            "utfilen har fel format: png");
}

TEST_F(ImageJob, AnEarlierOutputStaysUntilANewOneIsWholeAndChecked) {
  const fs::path input = source("photo.png", "androidx_media3test.png");
  const fs::path target = dir_ / "photo.tiff";
  write_file(target, "earlier result");
  // The tool succeeds here and the check afterwards fails, so this covers the moment between a
  // written file and its rename.
  const JobResult failed = run_image("j", input.string(), preset("image_tiff"), options(""),
                                     stand_in("printf 'half' > \"$out\"", "  format: png\n"));
  EXPECT_EQ(failed.message, "utfilen har fel format: png");
  EXPECT_EQ(read_file(target), "earlier result");
  // Here the tool itself fails after writing part of its output.
  const JobResult refused = run_image("j", input.string(), preset("image_tiff"), options(""),
                                      stand_in("printf 'half' > \"$out\"; exit 1"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(read_file(target), "earlier result");
  // Neither failure leaves its half-written hidden file in the folder.
  EXPECT_EQ(entries(), (std::vector<std::string>{"photo.png", "photo.tiff"}));

  // The two runs above left the args file behind; without this the look at the source would get
  // the answer meant for the output.
  fs::remove_all(tools_ / "args");
  const JobResult done = run_image("j", input.string(), preset("image_tiff"), options(""),
                                   stand_in("printf 'new' > \"$out\"", "  format: tiff\n"));
  EXPECT_EQ(done.message, "klart");
  // Once the check passes, the new file replaces the old one under the same name.
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(entries(), (std::vector<std::string>{"photo.png", "photo.tiff"}));
}

TEST_F(ImageJob, FailuresKeepTheSourceAndReportNoOutput) {
  const fs::path input = source("photo.png", "androidx_media3test.png");
  const std::string before = read_file(input);
  // A gibibyte (sparse) is no profile, and is refused before the tool would read it.
  const fs::path huge = tools_ / "Huge.icc";
  // It begins as a real profile, so its size is the one thing that can get it refused.
  write_file(huge, read_file(fixture("icc/compact_sRGB-v4.icc")));
  fs::resize_file(huge, std::uint64_t{1} << 30);
  struct Case {
    const char* name;
    ImageOptions opts;
    std::string preset_id;
    std::string script;  // empty: the tool cannot be started
    std::string message;
    // False for what must be refused before a conversion is started, and for a tool that cannot
    // start at all.
    bool tool_runs;
  };
  // "fails" uses strip so that PNG to PNG gets the name "photo_stripped.png"; without a mode it
  // would be refused as "same" before the tool ran. Its message also shows the tool's error text
  // trimmed of blanks and empty lines. In "strip" the tool succeeds but leaves a link to nowhere,
  // so opening the output for the rewrite is what fails.
  const std::vector<Case> cases = {
      {"assign", options("assign"), "image_png", ": > \"$out\"", "assign valt men ingen ICC-profil angiven", false},
      {"convert", options("convert"), "image_png", ": > \"$out\"", "convert valt men ingen ICC-profil angiven", false},
      {"mode", options("remove", "/x.icc"), "image_png", ": > \"$out\"", "okänt icc_mode: remove", false},
      {"huge", options("convert", huge.string()), "image_png", ": > \"$out\"",
       "ICC-profilen är större än 32 MiB, vilket ingen profil är", false},
      {"same", options(""), "image_png", "cp /dev/null \"$out\"", "utfilen är samma som källfilen", false},
      {"start", options("", {}, "relative", 80), "image_jpeg", "", "kunde inte starta sips: No such file or directory (os error 2)",
       false},
      {"fails", options("strip"), "image_png", "printf '  Error: cannot read \\n\\n' >&2; exit 1",
       "sips misslyckades: Error: cannot read", true},
      {"strip", options("strip"), "image_jpeg", "rm \"$out\"; ln -s /nonexistent \"$out\"",
       "kunde inte ta bort profil: No such file or directory (os error 2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise recorded() would still show the arguments of an earlier case, and `tool_runs`
    // would be compared with the wrong run.
    fs::remove_all(tools_ / "args");
    Platform platform = stand_in(c.script);
    if (c.script.empty()) platform.sips_program = (tools_ / "missing").string();
    const JobResult r = run_image("j", input.string(), preset(c.preset_id), c.opts, platform);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.output_path, std::nullopt);
    EXPECT_EQ(r.job_id, "j");
    // A refusal that came only after the conversion would give the right message and still fail
    // here.
    EXPECT_EQ(recorded() != "<not run>", c.tool_runs);
    EXPECT_EQ(read_file(input), before);
    // Whatever a case leaves is removed, so that it cannot decide the outcome of the next.
    // remove_all takes a link away without following it.
    for (const std::string& name : entries()) {
      if (name != "photo.png") fs::remove_all(dir_ / name);
    }
  }
}

TEST_F(ImageJob, OutputIsReopenedBeforeTheJobSaysKlart) {
  const fs::path input = source("photo.png", "androidx_media3test.png");
  const std::string before = read_file(input);
  const std::string p3 = (fs::path(KLARVO_TEST_DATA_DIR) / "icc/Display P3.icc").string();
  // The source has a profile in these cases, which makes its loss in the output an error;
  // "source_without_profile" uses an answer without one.
  const std::string tagged = "  format: png\n  profile: Camera RGB\n";
  struct Case {
    const char* name;
    std::string preset_id;
    ImageOptions opts;
    std::string source_answer;
    std::string output_answer;
    std::string message;  // "klart" when the output passes
  };
  // How strict the check is depends on the mode. With no mode a profile must still be there, but
  // it may be another one: Camera RGB in and sRGB out passes. A conversion must end with the very
  // profile asked for. A strip must leave none in a JPEG, while in a TIFF one may stay. An empty
  // answer counts as an unreadable file.
  const std::vector<Case> cases = {
      {"unreadable", "image_tiff", options(""), tagged, "", "utfilen går inte att läsa"},
      {"other_format", "image_tiff", options(""), tagged, "  format: png\n  profile: Camera RGB\n", "utfilen har fel format: png"},
      {"kept_profile_lost", "image_tiff", options(""), tagged, "  format: tiff\n", "utfilen saknar färgprofil"},
      {"kept_profile", "image_tiff", options(""), tagged, "  format: tiff\n  profile: sRGB\n", "klart"},
      {"source_without_profile", "image_heic", options(""), "  format: png\n", "  format: heic\n", "klart"},
      {"assigned_lost", "image_tiff", options("assign", p3), tagged, "  format: tiff\n", "utfilen saknar färgprofil"},
      {"converted_to_another", "image_tiff", options("convert", p3), tagged, "  format: tiff\n  profile: sRGB\n",
       "utfilen har fel färgprofil: sRGB"},
      {"converted", "image_tiff", options("convert", p3), tagged, "  format: tiff\n  profile: Display P3\n", "klart"},
      {"strip_left_a_profile", "image_jpeg", options("strip"), tagged, "  format: jpeg\n  profile: Camera RGB\n",
       "utfilen har kvar en färgprofil"},
      {"strip_of_tiff_keeps_it", "image_tiff", options("strip"), tagged, "  format: tiff\n  profile: Camera RGB\n", "klart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round: with the args file still there, the look at the source would be given
    // `output_answer`, and a lost profile could pass as one the source never had.
    fs::remove_all(tools_ / "args");
    // The stand-in's output is not a JPEG, so the strip finds nothing to remove and the answer stands.
    const JobResult r = run_image("j", input.string(), preset(c.preset_id), c.opts,
                                  stand_in("printf 'written' > \"$out\"", c.output_answer, c.source_answer));
    EXPECT_EQ(r.message, c.message);
    // The flag and the message must agree, whichever way the case goes.
    EXPECT_EQ(r.ok, c.message == "klart");
    EXPECT_EQ(read_file(input), before);
    // A failed check leaves no output behind under the name the user expects.
    EXPECT_EQ(entries().size(), r.ok ? 2u : 1u);
    // The output of a passing case would otherwise be there as an earlier output in the next one.
    for (const std::string& name : entries()) {
      if (name != "photo.png") fs::remove_all(dir_ / name);
    }
  }
}

TEST_F(ImageJob, RefusesWhenTheOutputCannotFitInItsFolder) {
  const fs::path input = source("photo.png", "androidx_media3test.png");
  // Four billion by four million pixels of 16-bit RGBA: far more than any disk holds.
  const std::string huge = "  format: png\n  pixelWidth: 4000000000\n  pixelHeight: 4000000\n"
                           "  samplesPerPixel: 4\n  bitsPerSample: 16\n";
  const JobResult r = run_image("j", input.string(), preset("image_tiff"), options(""),
                                stand_in(": > \"$out\"", "  format: tiff\n", huge));
  EXPECT_FALSE(r.ok);
  // Only the beginning is compared, since the rest of the message depends on the disk the test
  // runs on.
  EXPECT_TRUE(r.message.starts_with("inte tillräckligt med ledigt utrymme för utfilen (behöver upp till 128000000000 MB, "))
      << r.message;
  // The space is reckoned from what the tool says of the source, before any conversion is started.
  EXPECT_EQ(recorded(), "<not run>");
  EXPECT_EQ(entries(), std::vector<std::string>{"photo.png"});

  // The same picture at a size that fits goes ahead.
  const std::string small = "  format: png\n  pixelWidth: 304\n  pixelHeight: 84\n  samplesPerPixel: 4\n  bitsPerSample: 8\n";
  const JobResult fits = run_image("j", input.string(), preset("image_tiff"), options(""),
                                   stand_in(": > \"$out\"", "  format: tiff\n", small));
  EXPECT_TRUE(fits.ok) << fits.message;
}

TEST_F(ImageJob, DecompressionBombIsRefusedByTheTool) {
  // 65536 × 65536 is 4,294,967,296 pixels, one more than 32 bits can count, so a size worked out
  // in 32 bits would come to 0.
  write_file(dir_ / "bomb.png", png_bomb(65536, 65536));
  // No platform is passed, so this runs the real tool.
  const JobResult r = run_image("j", (dir_ / "bomb.png").string(), preset("image_jpeg"), options(""));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.starts_with("sips misslyckades: Error: image is too large: 65536 x 65536 pixels")) << r.message;
  EXPECT_EQ(entries(), std::vector<std::string>{"bomb.png"});
}

TEST_F(ImageJob, PngKeepsAProfileWhoseHeaderItsWriterWouldRefuse) {
  // The profile is put into a JPEG first, and the job then has to carry it over into a PNG.
  write_file(dir_ / "d65.icc", d65_header_profile());
  const fs::path input = dir_ / "swapped.jpg";
  ASSERT_TRUE(run_capture({default_platform().sips_program, "-s", "format", "jpeg", "--embedProfile",
                           (dir_ / "d65.icc").string(), fixture("image/pillow_flower2.jpg").string(), "--out",
                           input.string()}).value().status.success());
  // With no mode the job must keep the source's profile.
  const JobResult r = run_image("j", input.string(), preset("image_png"), options(""));
  ASSERT_TRUE(r.ok) << r.message;
  // Read back from the finished file: the description shows that it is the same profile and not a
  // substitute.
  EXPECT_EQ(probe_image_info(*r.output_path).profile, "Swapped RGB");
}

TEST_F(ImageJob, RealToolFailureKeepsTheSource) {
  // The file is damaged in its colour profile, so the real tool gives up with a message of its
  // own.
  const fs::path input = source("broken.png", "libpng_bad_iCCP.png");
  const JobResult r = run_image("j", input.string(), preset("image_tiff"), options(""));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.starts_with("sips misslyckades: Error: ")) << r.message;
  EXPECT_EQ(read_file(input), read_file(fixture("image/libpng_bad_iCCP.png")));
  EXPECT_EQ(entries(), std::vector<std::string>{"broken.png"});
}

TEST_F(ImageJob, ACutShortOrDamagedSourceFailsAndAnEarlierOutputStays) {
  // Keeps three tenths of the bytes, rounded down: enough for the header to be read, too little
  // for the picture.
  const auto first_third = [&](const std::string& name, const std::string& fixture_name) {
    const std::string whole = read_file(fixture("image/" + fixture_name));
    write_file(dir_ / name, whole.substr(0, whole.size() * 3 / 10));
    return dir_ / name;
  };
  // The four stay in the folder together for the whole test, which is why the entries are counted
  // against sources.size() below.
  const std::vector<fs::path> sources = {first_third("cut-png.png", "androidx_media3test.png"),
                                         first_third("cut-jpg.jpg", "pillow_flower2.jpg"),
                                         source("truncated-png.png", "pillow_truncated_image.png"),
                                         source("truncated-jpg.jpg", "pillow_truncated_jpeg.jpg")};
  Platform fresh = default_platform();
  // The same sources go through twice, with and without `sips_server`, and both ways must give the
  // same message and the same kind of detail.
  fresh.sips_server.clear();
  for (const Platform& platform : {default_platform(), fresh}) {
    for (const fs::path& input : sources) {
      const std::string before = read_file(input);
      for (const char* preset_id : {"image_png", "image_jpeg", "image_tiff", "image_heic"}) {
        // Planned here just to learn the name the job will write to, so that an earlier output can
        // be put there.
        const Result<ImagePlan, Text> plan = plan_image(input.string(), preset(preset_id), options(""));
        // This skips PNG to PNG. JPEG to JPEG is not skipped: its output is named "..._q95.jpg"
        // and so differs from the source.
        if (!plan) continue;  // its own format
        SCOPED_TRACE(input.filename().string() + " to " + preset_id + (platform.sips_server.empty() ? "" : ", served"));
        const fs::path target = plan.value().output_path;
        write_file(target, "earlier output");
        const JobResult r = run_image("j", input.string(), preset(preset_id), options(""), platform);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "källan är trasig eller avkortad");
        // Has to be an ASSERT, since the detail is read through the optional right after.
        ASSERT_TRUE(r.detail);
        // The decoder's own words on what is wrong.
        EXPECT_TRUE(r.detail->starts_with("Error: ") && (r.detail->find("Premature end") != std::string::npos ||
                                                        r.detail->find("not enough data") != std::string::npos))
            << *r.detail;
        EXPECT_EQ(r.output_path, std::nullopt);
        EXPECT_EQ(read_file(target), "earlier output");
        // The sources and the earlier output, and no hidden file beside them.
        EXPECT_EQ(entries().size(), sources.size() + 1);
        // The next preset starts again with the sources alone.
        fs::remove(target);
      }
      EXPECT_EQ(read_file(input), before);
      // What the header says is still there to show.
      const ImageInfo probed = probe_image_info(input.string(), platform);
      EXPECT_TRUE(probed.format && probed.width && probed.height);
    }
  }
}

// A TIFF, HEIF, AVIF or WebP cut short, wherever the cut falls, is a broken source, as a cut PNG or
// JPEG is: the job fails with "källan är trasig eller avkortad", the tool's words in `detail` without
// a folder's path, the source and an earlier output as they were.
TEST_F(ImageJob, ACutTiffHeifOrWebpIsABrokenSource) {
  const char* const fixtures[] = {"pillow_hopper.iccprofile.tif", "pillow_tiff_strip_cmyk_jpeg.tif",
                                  "libheif_example.heic",         "androidx_sample_still_photo.heic",
                                  "libheif_example.avif",         "pillow_flower2.webp",
                                  "goimage_yellow_rose.lossless.webp"};
  for (const char* fixture_name : fixtures) {
    const std::string whole = read_file(fixture(std::string("image/") + fixture_name));
    // One cut near the start, one in the middle and one that takes off just the tail, where a
    // decoder might still give a whole-looking picture.
    for (const std::size_t percent : {5, 60, 99}) {
      SCOPED_TRACE(std::string(fixture_name) + " cut to " + std::to_string(percent) + " %");
      const fs::path input = dir_ / ("cut " + std::string(fixture_name));
      write_file(input, whole.substr(0, whole.size() * percent / 100));
      // None of these sources ends in ".png", so the plan is accepted for each of them.
      const Result<ImagePlan, Text> plan = plan_image(input.string(), preset("image_png"), options(""));
      ASSERT_TRUE(plan);
      write_file(plan.value().output_path, "earlier output");
      const JobResult r = run_image("j", input.string(), preset("image_png"), options(""));
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.message, "källan är trasig eller avkortad");
      ASSERT_TRUE(r.detail);
      EXPECT_TRUE(r.detail->starts_with("Error: ")) << *r.detail;
      // The tool is given full paths and may repeat them in its errors; the text shown to the user
      // must not carry them.
      EXPECT_EQ(r.detail->find(dir_.path().string()), std::string::npos) << *r.detail;
      EXPECT_EQ(read_file(plan.value().output_path), "earlier output");
      EXPECT_EQ(read_file(input), whole.substr(0, whole.size() * percent / 100));
      // The cut source and the earlier output.
      EXPECT_EQ(entries().size(), 2u);
      fs::remove(input);
      fs::remove(plan.value().output_path);
    }
  }
}

// ---- the strip rewrite on the real tool's output ----

// Each chunk whole, in order.
std::vector<std::string> png_chunks(const std::string& file) {
  std::vector<std::string> chunks;
  // The walk starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the data
  // and 4 of checksum, so 12 more than its length says: IHDR with 13 bytes of data takes 25, and
  // the next chunk begins at 33. Whole chunks are kept, so a changed checksum shows up as a
  // difference too.
  for (std::size_t p = 8; p + 8 <= file.size(); p += 12 + read_be32(file, p)) chunks.push_back(file.substr(p, 12 + read_be32(file, p)));
  return chunks;
}

// Each segment before the start of scan whole, then everything from the scan on as one item.
std::vector<std::string> jpeg_segments(const std::string& file) {
  std::vector<std::string> segments;
  // Skips the two bytes of the start-of-image marker, which has no length.
  std::size_t p = 2;
  while (p + 4 <= file.size() && static_cast<unsigned char>(file[p + 1]) != 0xDA) {
    // The length field counts itself but not the two marker bytes before it: a segment that says
    // 16 takes 18 bytes.
    const std::size_t length = 2 + read_be16(file, p + 2);
    segments.push_back(file.substr(p, length));
    p += length;
  }
  // The entropy-coded data after the scan header has no lengths to walk by, so it is compared as
  // one piece.
  segments.push_back(file.substr(p));
  return segments;
}

// What the tool itself writes for the same job, without the strip.
std::string unstripped(const fs::path& input, const std::vector<std::string>& args, const fs::path& out) {
  // Serves as the reference for the strip tests: it is made from the same input with the same
  // arguments, so the job's output may differ from it by the removed parts alone. This relies on
  // the tool writing the same bytes for the same input.
  std::vector<std::string> argv = {default_platform().sips_program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {input.string(), "--out", out.string()});
  EXPECT_TRUE(run_capture(argv).value().status.success());
  return read_file(out);
}

TEST_F(ImageJob, StripOfPngDropsColourChunksAndKeepsTheRestInOrder) {
  const fs::path input = source("photo.png", "androidx_media3test.png");
  // A folder of its own, so the reference does not turn up in entries().
  TempDir elsewhere;
  const std::string written = unstripped(input, {"-s", "format", "png"}, elsewhere / "x.png");
  // If the tool wrote no colour chunks there would be nothing to remove, and the test would pass
  // without testing the strip.
  ASSERT_TRUE(png_colour_info(written) == ColourInfo::kPresent);

  const JobResult r = run_image("j", input.string(), preset("image_png"), options("strip"));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.output_path, (dir_ / "photo_stripped.png").string());
  const std::string stripped = read_file(dir_ / "photo_stripped.png");
  std::vector<std::string> expected = png_chunks(written);
  // The type stands after the four bytes of length.
  std::erase_if(expected, [](const std::string& chunk) { return is_png_colour_chunk(chunk.substr(4, 4)); });
  // A PNG has at least IHDR, IDAT and IEND; fewer would mean the walk or the filter had gone
  // wrong.
  ASSERT_GE(expected.size(), 3u);
  EXPECT_EQ(stripped.substr(0, 8), written.substr(0, 8));
  // Equality of the whole list proves content and order at once, pixel data included.
  EXPECT_EQ(png_chunks(stripped), expected);
  EXPECT_EQ(png_colour_info(stripped), ColourInfo::kAbsent);
  EXPECT_EQ(probe_image_info((dir_ / "photo_stripped.png").string()).profile, std::nullopt);
  EXPECT_EQ(entries(), (std::vector<std::string>{"photo.png", "photo_stripped.png"}));
  EXPECT_EQ(read_file(input), read_file(fixture("image/androidx_media3test.png")));
}

TEST_F(ImageJob, StripOfJpegDropsEveryIccSegmentAndKeepsTheRest) {
  const fs::path input = source("big.jpg", "pillow_icc_profile_big.jpg");
  TempDir elsewhere;
  const std::string written =
      unstripped(input, {"-s", "format", "jpeg", "-s", "formatOptions", "90"}, elsewhere / "x.jpg");
  std::vector<std::string> expected = jpeg_segments(written);
  const std::size_t before = expected.size();
  std::erase_if(expected, [](const std::string& s) {
    // The marker alone does not decide: APP2 segments can carry other things, and those must stay.
    // The payload begins after two bytes of marker and two of length.
    return static_cast<unsigned char>(s[1]) == 0xE2 && is_icc_app2_payload(s.substr(4));
  });
  // A segment holds less than 64 KiB, so a large profile is split over several. With just one
  // here, a strip that stopped after the first would pass unnoticed.
  ASSERT_GE(before - expected.size(), 2u) << "the profile should span several segments";

  const JobResult r = run_image("j", input.string(), preset("image_jpeg"), options("strip", {}, "relative", 90));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.output_path, (dir_ / "big_stripped_q90.jpg").string());
  const std::string stripped = read_file(dir_ / "big_stripped_q90.jpg");
  EXPECT_EQ(jpeg_segments(stripped), expected);
  const ImageInfo info = probe_image_info((dir_ / "big_stripped_q90.jpg").string());
  // The picture still opens after the rewrite, at its expected width.
  EXPECT_EQ(info.width, 425u);
  EXPECT_EQ(info.profile, std::nullopt);
}

TEST_F(ImageJob, StripOfTiffLeavesTheToolsOutput) {
  const fs::path input = source("photo.jpg", "pillow_flower2.jpg");
  const JobResult r = run_image("j", input.string(), preset("image_tiff"), options("strip"));
  ASSERT_TRUE(r.ok) << r.message;
  // The name says "stripped", but the rewrite covers PNG and JPEG; a TIFF keeps the profile the
  // tool wrote, and the job still counts as done.
  EXPECT_EQ(probe_image_info(*r.output_path).profile, "sRGB IEC61966-2.1");
  EXPECT_TRUE(r.output_path->ends_with("/photo_stripped.tiff"));
}

TEST_F(ImageJob, ConvertsWithABundledProfile) {
  const fs::path input = source("photo.jpg", "pillow_flower2.jpg");
  const std::string p3 = (fs::path(KLARVO_TEST_DATA_DIR) / "icc/Display P3.icc").string();
  // The whole path with the real tool: plan, conversion, check and rename. The name gets the
  // profile but no quality, as that belongs to JPEG.
  const JobResult r = run_image("j", input.string(), preset("image_heic"), options("convert", p3, "relative"));
  ASSERT_TRUE(r.ok) << r.message;
  const ImageInfo info = probe_image_info(*r.output_path);
  EXPECT_EQ(info.format, "heic");
  EXPECT_EQ(info.profile, "Display P3");
  EXPECT_EQ(*r.output_path, (dir_ / "photo_DisplayP3.heic").string());
}

}  // namespace
}  // namespace klarvo
