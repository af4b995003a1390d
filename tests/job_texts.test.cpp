// The native side's messages as the catalogues say them: every job text in both languages.
#include <gtest/gtest.h>

#include <string>

#include "presets.h"
#include "texts/language.h"
#include "texts/text.h"

namespace klarvo {
namespace {

// Checks the job messages from both ends. One test walks the Swedish job section and renders each
// entry in both languages with marker values, so a lost value or a leftover placeholder shows up
// whatever the wording. Another compares chosen messages with their exact text, including messages
// nested as the reason inside other messages. The last ties preset names to their labels. The walk
// takes its keys and value names from the Swedish templates, which makes Swedish the reference the
// English texts are held to.
const json& job_section(Language language) { return catalogue(language).at("job"); }

// Each value a marker of its own name, so the rendering shows where every value went.
Text with_markers(const std::string& key, const std::string& text_template) {
  // Keys inside the section are relative, so the prefix is put back to give render the full key,
  // as in "job.ffmpeg_exit".
  Text text{"job." + key};
  // A template with {code} gets the value "<code>", which cannot be mistaken for the placeholder
  // or for ordinary wording.
  for (const std::string& name : template_names(text_template)) text.values[name] = "<" + name + ">";
  return text;
}

TEST(JobTexts, EveryTemplateFillsEveryValueInBothLanguages) {
  // Without this an empty section would let the loop below pass without checking a single text.
  ASSERT_FALSE(job_section(Language::kSwedish).empty());
  for (const auto& [key, swedish_template] : job_section(Language::kSwedish).items()) {
    const Text text = with_markers(key, swedish_template.get<std::string>());
    for (const Language language : {Language::kSwedish, Language::kEnglish}) {
      const std::string said = render(language, text);
      SCOPED_TRACE(std::string(language_code(language)) + " job." + key + ": " + said);
      // A rendering equal to the key counts as having no text in that language.
      EXPECT_NE(said, text.key);
      for (const auto& [name, marker] : text.values.items()) {
        // The names come from the Swedish template, so this fails when the English one leaves out
        // a value the Swedish one uses.
        EXPECT_NE(said.find(marker.get<std::string>()), std::string::npos);
        EXPECT_EQ(said.find("{" + name + "}"), std::string::npos);
      }
    }
  }
}

TEST(JobTexts, SayTodaysSwedishAndTheirEnglish) {
  struct Case {
    Text text;
    const char* swedish;
    const char* english;
  };
  // Texts are compared in full, so a change of wording in a catalogue must be made here too. The
  // frame_mismatch case fills {encoded} with 29 and {expected} with 30 and must read "29/30" in
  // both languages, which also catches swapped values.
  const Case cases[] = {
      {{"job.frames_encoded_deleted", {{"frames", 30}, {"deleted", 30}}},
       "30 frames kodade, 30 PNG raderade",
       "30 frames encoded, 30 PNGs deleted"},
      {{"job.ffmpeg_exit", {{"code", 1}}}, "ffmpeg avslutade med kod 1", "ffmpeg exited with code 1"},
      {{"job.frame_mismatch", {{"encoded", 29}, {"expected", 30}}},
       "frame-mismatch (29/30). PNG behållna.",
       "frame mismatch (29/30). PNGs kept."},
      {{"job.ended_by_named_signal", {{"number", 9}, {"name", "KILL"}}},
       "avslutades av signal 9 (SIGKILL)",
       "ended by signal 9 (SIGKILL)"},
      {{"job.output_taken", {{"name", "clip_h264.mp4"}}},
       "en annan körning skriver redan till clip_h264.mp4",
       "another run is already writing to clip_h264.mp4"},
      {{"job.not_enough_space", {{"needed", 120}, {"free", 3}}},
       "inte tillräckligt med ledigt utrymme för utfilen (behöver upp till 120 MB, ledigt 3 MB)",
       "not enough free space for the output file (needs up to 120 MB, 3 MB free)"},
      // A reason in the tool's or the system's words stays as it came; one of klarvo's own is said
      // in the language of the text around it.
      {{"job.output_create_failed", {{"reason", "Permission denied (os error 13)"}}},
       "kunde inte skapa utfilen: Permission denied (os error 13)",
       "could not create the output file: Permission denied (os error 13)"},
      {{"job.sips_failed", {{"reason", to_json(Text{"job.ended_by_signal", {{"number", 64}}})}}},
       "sips misslyckades: avslutades av signal 64",
       "sips failed: ended by signal 64"},
      {{"job.internal_error", {{"what", to_json(Text{"job.unknown_error"})}}},
       "intern fel: okänt fel",
       "internal error: unknown error"},
      {{"job.file_too_large", {{"limit", 1048576}}}, "filen är större än 1048576 byte",
       "the file is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(Language::kSwedish, c.text), c.swedish) << c.text.key;
    EXPECT_EQ(render(Language::kEnglish, c.text), c.english) << c.text.key;
  }
}

TEST(JobTexts, EveryPresetIsLabelledInBothLanguages) {
  for (const Preset& preset : all_presets()) {
    const Text label = preset_label(preset.id);
    // The preset's own name must match its Swedish label exactly, so the two have to be changed
    // together.
    EXPECT_EQ(preset.name, render(Language::kSwedish, label));
    EXPECT_NE(render(Language::kSwedish, label), label.key);
    EXPECT_NE(render(Language::kEnglish, label), label.key);
  }
  // The loop only asks that an English label exists; this pins the wording of one.
  EXPECT_EQ(render(Language::kEnglish, preset_label("image_png")), "Image → PNG");
}

}  // namespace
}  // namespace klarvo
