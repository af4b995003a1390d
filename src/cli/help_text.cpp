/*
 * Holds the command line's usage texts, one for klarvo as a whole and one per command, as raw
 * string literals. Line breaks and column spacing reach the reader just as they are typed, and
 * nothing is filled in at run time. Option names, value lists, defaults and exit statuses are
 * therefore plain words here, and a change to the options must be carried over by hand.
 */
#include "cli/help_text.h"

namespace klarvo::cli {

// The text starts right after the opening parenthesis, so no blank line comes first, and it ends
// with a line break of its own. The advice about ./convert follows from main, which compares only
// the first argument with the command names and hands everything else to the window.
const std::string_view kMainHelp = R"(Användning: klarvo [FIL...]
       klarvo KOMMANDO [FLAGGOR] [SÖKVÄG...]

Utan kommando öppnar klarvo filerna i fönstret. En fil som heter som ett
kommando öppnas med en sökväg: klarvo ./convert

Kommandon:
  convert   konverterar filer, bildmappar och PNG-sekvenser
  info      visar fakta om filer: storlek, codec, längd, färgtaggar, profil
  presets   listar presetens id och namn
  profiles  listar ICC-profilerna

Flaggor:
  -h, --help     visar den här hjälpen (klarvo KOMMANDO --help för ett kommando)
  -V, --version  visar versionen

Slutstatus: 0 allt klart, 1 något misslyckades, 2 fel i kommandoraden,
130 avbrutet.
)";

// Inside the literal a quote is an ordinary character, as around "Avsluta"; only a closing
// parenthesis directly followed by a quote would end the text early.
const std::string_view kConvertHelp = R"(Användning: klarvo convert [FLAGGOR] SÖKVÄG...

Konverterar varje sökväg som en släppt fil i fönstret: video, stillbild eller
mapp med numrerade PNG-bilder. Utfilen hamnar bredvid källan; källan ändras
aldrig. En okänd fil rapporteras och hoppas över.

  -p, --preset ID      preset (se klarvo presets); standard per sort som i fönstret
  -j, --jobs N         jobb samtidigt (standard: hälften av processorerna)
  -n, --dry-run        visar varje källa och filen den skulle ge, skriver inget
      --skip-existing  hoppar över källor vars utfil redan finns
      --json           JSON Lines: bryggans progress-händelser och varje JobResult

Video:
      --crf N          kvalitet 0–51 (standard 20)
      --half           halv storlek
      --no-audio       utan ljud
      --grain          bevara filmkorn
      --primaries V    unspecified, bt709, bt2020, smpte170m, bt470bg, smpte432
      --transfer V     unspecified, linear, iec61966-2-1, bt709, smpte428,
                       smpte2084, arib-std-b67
      --matrix V       unspecified, bt709, bt2020nc, smpte170m
      --range V        unspecified, tv, pc
      --tags-only      skriver bara taggarna, utan omkodning (standard)
      --rescale        kodar om och räknar om pixlarna till --range

Stillbilder:
      --icc LÄGE       keep, assign, convert eller strip
      --profile P      profilens namn (se klarvo profiles) eller en fil
      --intent V       relative, perceptual, saturation eller absolute
      --quality N      JPEG-kvalitet 1–100 (standard 95)

PNG-sekvenser:
      --fps TAKT       bildfrekvens (standard 25)
      --delete-frames  tar bort PNG-bilderna när videon är kontrollerad

Ctrl+C avbryter alla jobb som "Avsluta" gör: inga halva filer blir kvar.
Slutstatus: 0 allt klart (eller hoppat över), 1 något misslyckades,
2 fel i kommandoraden, 130 avbrutet.
)";

const std::string_view kInfoHelp = R"(Användning: klarvo info [--json] SÖKVÄG...

Visar det kortet och infopanelen visar: storlek, codec, längd, bildfrekvens,
färgtaggar och range, ljud; för en bild format, bitdjup, profil och alpha.

      --json   probens poster oförändrade, en rad per sökväg
)";

// The ids listed by this command are what --preset in the convert help asks for.
const std::string_view kPresetsHelp = R"(Användning: klarvo presets [--json]

Listar presetens id, sort och namn.
)";

// Tied to the convert help, which sends the reader here for the names --profile takes.
const std::string_view kProfilesHelp = R"(Användning: klarvo profiles [--json]

Listar ICC-profilernas namn och filer. Namnet går att ge till --profile.
)";

}  // namespace klarvo::cli
