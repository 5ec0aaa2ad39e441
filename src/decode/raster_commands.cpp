/*
 * Matches a job's commands against a static table that pairs a family and parameter letter with a
 * phrase function and an optional state change. The lookup built from that table serves apply,
 * keeps_raster and describe alike, so one row settles how a parameter is handled, whether it ends
 * raster graphics and how it reads in a listing. For each command decode_raster calls apply first,
 * which asks keeps_raster before it runs any handler; the sink can ask describe for words only
 * afterwards. The compression method that describe reads is therefore the one the command left
 * behind.
 */
#include "decode/raster_machine.hpp"

#include "decode/words.hpp"

namespace decode {

// Every command the decoder knows, by family and parameter letter: whether
// raster graphics go on through it, what it says of the parameter in a
// listing, and what applying it changes. Other parameters of these families
// are listed as unknown; other families are skipped with their data.
const RasterDecoder::CommandEntry RasterDecoder::kCommands[] = {
    {"*r", 's', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"source raster width ", s.value, " pixels"}); },
     &RasterDecoder::set_source_width},
    {"*r", 't', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"source raster height ", s.value, " pixels"}); },
     &RasterDecoder::set_source_height},
    {"*r", 'a', true,
     [](const SaidParameter& s, std::string& out) {
         // The value changes only the phrase, 0 and 1 reading alike; start_raster ignores it.
         say(out, {s.p.number() >= 2 ? "start raster graphics, scaled" : "start raster graphics"});
     },
     &RasterDecoder::start_raster},
    {"*r", 'c', true, [](const SaidParameter&, std::string& out) { say(out, {"end raster graphics"}); },
     &RasterDecoder::end_raster},
    {"*r", 'b', true, [](const SaidParameter&, std::string& out) { say(out, {"end raster graphics"}); },
     &RasterDecoder::end_raster},
    {"&a", 'h', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"move horizontally ", s.value, " decipoints"}); },
     nullptr},
    {"&a", 'v', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"move vertically ", s.value, " decipoints"}); },
     nullptr},
    {"&a", 'g', false,
     [](const SaidParameter& s, std::string& out) {
         // The value is printed as written while its name comes from small_number: 1 gives "duplex
         // page side 1 (front)", and 1.5 or 300 becomes -1 and is named "other".
         say(out, {"duplex page side ", s.value, " (", side_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'a', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"page size ", s.value, " (", paper_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'h', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"paper source ", s.value, " (", tray_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'm', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"media type ", s.value, " (", media_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 's', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"duplex ", s.value, " (", duplex_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'x', false, [](const SaidParameter& s, std::string& out) { say(out, {"copies ", s.value}); }, nullptr},
    {"&l", 'o', false, [](const SaidParameter& s, std::string& out) { say(out, {"orientation ", s.value}); },
     nullptr},
    {"&l", 'e', false, [](const SaidParameter& s, std::string& out) { say(out, {"top margin ", s.value, " lines"}); },
     nullptr},
    {"&f", 'i', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"custom paper width ", s.value, " decipoints"}); },
     nullptr},
    {"&f", 'j', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"custom paper length ", s.value, " decipoints"}); },
     nullptr},
    {"*p", 'x', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"cursor to column ", s.value, " (1/300 inch)"}); },
     nullptr},
    {"*p", 'y', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"cursor to row ", s.value, " (1/300 inch)"}); },
     nullptr},
    {"*o", 'q', false, [](const SaidParameter& s, std::string& out) { say(out, {"print quality ", s.value}); },
     nullptr},
    {"*t", 'h', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"destination width ", s.value, " decipoints"}); },
     nullptr},
    {"*t", 'v', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"destination height ", s.value, " decipoints"}); },
     nullptr},
    {"*t", 'r', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"raster resolution ", s.value, " dots per inch"}); },
     nullptr},
    {"*t", 'i', false, [](const SaidParameter& s, std::string& out) { say(out, {"gamma ", s.value}); }, nullptr},
    {"*t", 'k', false, [](const SaidParameter& s, std::string& out) { say(out, {"dark image ", s.value}); },
     nullptr},
    {"*t", 'j', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"render algorithm ", s.value, " (", render_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"*v", 'w', false,
     [](const SaidParameter& s, std::string& out) {
         // The size comes from the data attached to the parameter, the same bytes that configure
         // reads, and not from the value's text.
         say(out, {"configure image data, ", std::to_string(s.p.data_length), " bytes"});
     },
     &RasterDecoder::configure},
    {"*v", 'a', false, [](const SaidParameter& s, std::string& out) { say(out, {"red ", s.value}); },
     &RasterDecoder::set_component},
    {"*v", 'b', false, [](const SaidParameter& s, std::string& out) { say(out, {"green ", s.value}); },
     &RasterDecoder::set_component},
    {"*v", 'c', false, [](const SaidParameter& s, std::string& out) { say(out, {"blue ", s.value}); },
     &RasterDecoder::set_component},
    {"*v", 'i', false, [](const SaidParameter& s, std::string& out) { say(out, {"palette entry ", s.value}); },
     &RasterDecoder::set_palette_entry},
    {"*b", 'm', true,
     [](const SaidParameter& s, std::string& out) {
         // set_compression has already refused anything but a whole number from 0 to 3 when
         // decode_raster offers the command to the sink, so such a listing names one of the four
         // methods.
         say(out, {"compression method ", s.value, " (", method_name(small_number(s.p)), ")"});
     },
     &RasterDecoder::set_compression},
    {"*b", 'y', true,
     [](const SaidParameter& s, std::string& out) { say(out, {"skip ", s.value, " rows (Y offset)"}); },
     &RasterDecoder::skip_rows},
    {"*b", 'w', true,
     [](const SaidParameter& s, std::string& out) {
         // The parameter carries no method of its own, so the decoder's current one is passed in:
         // a command with 2 for 'm' and then 100 bytes for 'w' ends with "transfer 100 bytes,
         // method 2".
         say(out, {"transfer ", std::to_string(s.p.data_length), " bytes, method ", std::to_string(s.compression)});
     },
     &RasterDecoder::transfer},
};

// The table's rows by family and letter, found once: every parameter of a
// job is looked up several times.
const RasterDecoder::CommandEntry* RasterDecoder::find_command(const Command& c, char key) {
    // Built on the first call and kept for the life of the program; the pointers stay valid
    // because they point into the static table.
    static const auto kByLetter = [] {
        // The empty braces make every slot null, which is how a letter without a row in the table
        // is recognised later.
        std::array<std::array<const CommandEntry*, 26>, kFamilyCount> by_letter{};
        for (const CommandEntry& entry : kCommands) {
            // "*b" with 'w' lands in row 5, column 22. A new table row needs a lower case key and
            // a family listed in family_index, or this would index outside the arrays; of two rows
            // with the same family and letter the later would win.
            by_letter[family_index(entry.family[0], entry.family[1])][static_cast<std::size_t>(entry.key - 'a')] =
                &entry;
        }
        return by_letter;
    }();
    // The letter range is checked before the subtraction below is used as a column, so a key
    // outside a to z gives null instead of a wild index.
    if (c.kind != Command::Kind::sequence || key < 'a' || key > 'z') return nullptr;
    const std::size_t family = family_index(c.parameterised, c.group);
    return family < kByLetter.size() ? kByLetter[family][static_cast<std::size_t>(key - 'a')] : nullptr;
}

// The known families in a fixed order: *r &a *o *t *v *b &l *p; 8 for any
// other.
std::size_t RasterDecoder::family_index(char parameterised, char group) {
    // The order is free, since filling the lookup and reading it both go through this function.
    // The list and kFamilyCount must grow together: a slot left without text would be an empty
    // view, and the loop reads two characters of each.
    constexpr std::string_view kFamilies[kFamilyCount] = {"*r", "&a", "*o", "*t", "*v", "*b", "&l", "*p", "&f"};
    for (std::size_t i = 0; i < std::size(kFamilies); ++i) {
        if (kFamilies[i][0] == parameterised && kFamilies[i][1] == group) return i;
    }
    // Not found is the size of the list, 9, equal to kFamilyCount; callers test for an index below
    // that.
    return std::size(kFamilies);
}

bool RasterDecoder::known_family(const Command& c) {
    // A known family does not promise a known letter: describe still has to handle a null entry
    // for each parameter.
    return c.kind == Command::Kind::sequence && family_index(c.parameterised, c.group) < kFamilyCount;
}

bool RasterDecoder::keeps_raster(const Command& c) {
    // Without the test for no parameters the loop would have nothing to object to, and such a
    // sequence would wrongly keep raster graphics open.
    if (c.kind != Command::Kind::sequence || c.parameters.empty()) return false;
    for (const Parameter& p : c.parameters) {
        const CommandEntry* entry = find_command(c, p.key());
        // One parameter is enough to end the block: "*b" with 'm' and 'w' keeps it open, but "*r"
        // with 's' ends it, as does an unknown letter. This is what holds width, palette and
        // configuration constant within a block.
        if (entry == nullptr || !entry->in_raster) return false;
    }
    return true;
}

void RasterDecoder::describe(const Command& c, std::string& out) const {
    // Each kind but a parameterised sequence is finished inside the switch; only that one goes on
    // to the code below.
    switch (c.kind) {
        case Command::Kind::form_feed: return say(out, {"form feed"});
        case Command::Kind::text: return say(out, {"text, ", std::to_string(c.length), " bytes"});
        case Command::Kind::pjl_line: {
            // A view into the job's own bytes, so the line end can be trimmed without copying. A
            // line of nothing but line ends shrinks to empty, which the loop tests before it looks
            // at the last character.
            std::string_view line(reinterpret_cast<const char*>(job_.data()) + c.offset, c.length);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
            return say(out, {"PJL: ", line});
        }
        case Command::Kind::short_sequence:
            return say(out, {c.is_printer_reset() ? "printer reset" : "unknown command"});
        case Command::Kind::sequence: break;
    }
    // Tested ahead of the family lookup so that it gets its own phrase.
    if (c.is_universal_exit()) return say(out, {"universal exit language"});
    if (!known_family(c)) {
        std::size_t data = 0;
        // Data may hang on several parameters of one sequence: lengths of 3 and 5 are reported as
        // 8 bytes skipped.
        for (const Parameter& p : c.parameters) data += p.data_length;
        if (data == 0) return say(out, {"unknown command"});
        return say(out, {"unknown command, ", std::to_string(data), " bytes of data skipped"});
    }
    bool first = true;
    for (const Parameter& p : c.parameters) {
        if (!first) out += ", ";
        first = false;
        const CommandEntry* entry = find_command(c, p.key());
        if (entry != nullptr) {
            // An omitted value reads as "0" in the phrase.
            entry->words({p, p.value.empty() ? "0" : p.value, compression_}, out);
        } else {
            // Shows the letter as the job wrote it, not the key used for the lookup. The view is
            // given a length of 1 because a single character has no terminator.
            say(out, {"unknown parameter ", std::string_view(&p.letter, 1)});
        }
    }
}

}  // namespace decode
