// The sequence list: creating from text, gathering, assigning, filling with
// gaps, importing a structural alignment, marks, and what happens to the
// sequences when the model frees what they point at.
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

#include "core/config.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/editing.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/selection.h"
#include "model/worlds.h"
#include "sequence/gathering.h"
#include "sequence/seq_text.h"
#include "tests/sequence/seq_test_support.h"

namespace {

// Joins each slot's residue number with commas, such as "1,2,3,6". It reads every slot's record,
// so no slot may be empty.
std::string slot_numbers(const sequence* s) {
    std::string out;
    for (i32 k = 0; k < s->length; k++) out += (k ? "," : "") + std::to_string(s->residua[k]->number);
    return out;
}

// Joins each slot's three-letter name with commas; a record with no name shows as '-'.
std::string slot_names(const sequence* s) {
    std::string out;
    for (i32 k = 0; k < s->length; k++) {
        if (k) out += ',';
        out += s->residua[k]->name ? s->residua[k]->name : "-";
    }
    return out;
}

// ---- Create from text --------------------------------------------------------------

struct text_case {
    // One create_sequence input: text is what is typed, letters and numbers are the expected
    // slot_letters and slot_numbers, and label names the instance.
    const char* label;
    const char* text;
    const char* letters;
    const char* numbers;
};

class CreateFromText : public SequenceTest, public ::testing::WithParamInterface<text_case> {};

TEST_P(CreateFromText, CountsOnlyTheTwentyLetters) {
    const text_case& c = GetParam();
    sequence* s = create_sequence("New Sequence", c.text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(slot_letters(s), c.letters);
    // Numbers count every character of the text, skipped ones too: in "acd-xE9" the E is the sixth
    // character and gets 6, and in "GAS\nCVT" the newline takes 4.
    EXPECT_EQ(slot_numbers(s), c.numbers);
    EXPECT_STREQ(s->name, "New Sequence");
    EXPECT_EQ(s->source, nullptr);
    for (i32 k = 0; k < s->length; k++) {
        EXPECT_TRUE(s->owned[k]);
        EXPECT_EQ(s->residua[k]->molecule, nullptr);
        EXPECT_TRUE(s->residua[k]->flag & RES_AMINO);
    }
    EXPECT_EQ(seq_list, s);
}

// Lowercase letters are taken as uppercase. Bytes above 127, digits, '*', 'x' and 'X' are skipped
// but still counted, so W, the third byte, gets 3.
INSTANTIATE_TEST_SUITE_P(Texts, CreateFromText,
                         ::testing::Values(text_case{"mixed", "acd-xE9", "ACDE", "1,2,3,6"},
                                           text_case{"lines_joined", "GAS\nCVT", "GASCVT", "1,2,3,5,6,7"},
                                           text_case{"no_letters", "xX-19 *", "", ""},
                                           text_case{"high_bytes", "\xC3\xA9W\xFF", "W", "3"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SequenceTest, CreateWithEmptyTextMakesNothing) {
    // Empty text gives no sequence at all, while text without letters still gives an empty one.
    EXPECT_EQ(create_sequence("New Sequence", ""), nullptr);
    EXPECT_EQ(seq_list, nullptr);
}

TEST_F(SequenceTest, CreateWritesThreeLetterNames) {
    sequence* s = create_sequence("x", "acde");
    EXPECT_EQ(slot_names(s), "ALA,CYS,ASP,GLU");
}

TEST_F(SequenceTest, EditWithEmptyTextLeavesNoSlotsAndNoName) {
    sequence* s = own_sequence("old", "AC-D");
    s->selected = 1;
    // The name argument is not kept: with no letters the sequence ends with no slots and no name.
    edit_sequence(s, "ignored", "");
    EXPECT_EQ(s->length, 0);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->selected, 1);
    EXPECT_EQ(seq_list, s);
}

TEST_F(SequenceTest, EditOfGatheredSequenceMakesOwnRecordsAndLeavesTheModel) {
    molecule* m = protein_from_letters("P", "AGV");
    gather_sequences();
    sequence* s = seq_list;
    EXPECT_EQ(sequence_text(s), "AGV");
    // As in creation, '-' and 'X' are dropped, leaving AGV.
    edit_sequence(s, "typed", "AG-XV");
    EXPECT_EQ(slot_letters(s), "AGV");
    EXPECT_STREQ(s->name, "typed");
    // The source stays the molecule although no slot points into it any more.
    EXPECT_EQ(s->source, m);
    for (i32 k = 0; k < s->length; k++) EXPECT_EQ(s->residua[k]->molecule, nullptr);
    EXPECT_EQ(count_residua(m), 3);
    EXPECT_STREQ(m->residua->name, "ALA");
}

// ---- Gathering ------------------------------------------------------------------------

TEST_F(SequenceTest, GatherTakesEveryResiduumOfProteinMoleculesOnly) {
    molecule* p = protein_from_letters("PROT", "ACD");
    // A water residue inside a protein molecule is still taken, so the sequence has four slots.
    add_residuum(p, "HOH", 100);
    molecule* water = add_molecule("WAT");
    add_residuum(water, "HOH", 1);
    molecule* dna = add_molecule("DNA");
    add_residuum(dna, "DA", 1);
    add_molecule("EMPTY");
    // The result is the number of sequences added; water, DNA and the empty molecule add none.
    EXPECT_EQ(gather_sequences(), 1);
    ASSERT_EQ(seq_count(), 1);
    sequence* s = seq_list;
    EXPECT_EQ(s->length, 4);
    EXPECT_STREQ(s->name, "PROT");
    EXPECT_EQ(s->source, p);
    // Gathered slots are the molecule's own residua, shared with the model and not owned.
    EXPECT_EQ(s->residua[0], p->residua);
    EXPECT_FALSE(s->owned[0]);
}

TEST_F(SequenceTest, GatherTwiceAddsNothingTheSecondTime) {
    protein_from_letters("A", "ACD");
    protein_from_letters("B", "EFG");
    EXPECT_EQ(gather_sequences(), 2);
    EXPECT_EQ(gather_sequences(), 0);
    EXPECT_EQ(list_names(), "A,B");
}

TEST_F(SequenceTest, GatherAfterWorldSwitchReplacesTheOldWorldsSequencesAndKeepsOwnOnes) {
    protein_from_letters("OLD", "ACD");
    gather_sequences();
    own_sequence("FILE", "WWW");
    add_new_world();
    protein_from_letters("NEW", "EFG");
    gather_sequences();
    // Gathering in the new world drops OLD's sequence and adds NEW behind the own FILE sequence.
    EXPECT_EQ(list_names(), "FILE,NEW");
    previous_world();
    gather_sequences();
    // Back in the first world, gathering swaps NEW out for OLD in the same way.
    EXPECT_EQ(list_names(), "FILE,OLD");
}

TEST_F(SequenceTest, GatherOfMoleculeWithoutNameGivesNoName) {
    molecule* m = protein_from_letters("X", "AC");
    memdebug_free(m->name);
    m->name = nullptr;
    gather_sequences();
    EXPECT_EQ(seq_list->name, nullptr);
}

// ---- Assign ---------------------------------------------------------------------------

struct assign_case {
    const char* label;
    const char* sequence;  // '-' gap of type 255; 'g' a gap of glycine's type
    bool matches;
    const char* after;  // per slot: 'm' model residuum, 'o' own record
};

class AssignToStructure : public SequenceTest, public ::testing::WithParamInterface<assign_case> {};

TEST_P(AssignToStructure, PointsNamedSlotsAtTheMoleculesResidua) {
    const assign_case& c = GetParam();
    molecule* m = protein_from_letters("M", "AGV");
    // 'g' is built as a '-' gap and given glycine's type afterwards, so it differs from a plain
    // gap only by its type.
    std::string letters = c.sequence;
    for (char& ch : letters)
        if (ch == 'g') ch = '-';
    sequence* s = own_sequence("S", letters);
    for (i32 k = 0; c.sequence[k]; k++)
        if (c.sequence[k] == 'g') s->residua[k]->type = (u8)aa_index_of('G');
    // sequence_matches is checked on the own records, before assign_sequences repoints any slot.
    EXPECT_EQ(sequence_matches(s, m), c.matches);
    assign_sequences();
    std::string after;
    // Model slots must take the molecule's residua in order, so r walks the residue chain one step
    // per model slot.
    residuum* r = m->residua;
    for (i32 k = 0; k < s->length; k++) {
        after += s->owned[k] ? 'o' : 'm';
        if (!s->owned[k]) {
            EXPECT_EQ(s->residua[k], r) << "slot " << k;
            r = r->next;
        }
    }
    EXPECT_EQ(after, c.after);
    // Assigning only repoints slots; the molecule keeps its three residues.
    EXPECT_EQ(count_residua(m), 3);
}

// A sequence longer than the molecule still matches, and its extra K stays an own record. A
// shorter one, or one with a different type, matches nothing and stays all own.
INSTANTIATE_TEST_SUITE_P(Sequences, AssignToStructure,
                         ::testing::Values(assign_case{"same", "AGV", true, "mmm"},
                                           assign_case{"with_gap", "A-GV", true, "momm"},
                                           assign_case{"longer", "AGVK", true, "mmmo"},
                                           assign_case{"shorter", "AG", false, "oo"},
                                           assign_case{"other_type", "AGA", false, "ooo"},
                                           // A gap that carries glycine's type never stands
                                           // for the glycine, so V is not put on it.
                                           assign_case{"gap_of_residue_type", "AgV", false, "ooo"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SequenceTest, AssignNeedsMoreThanOneSlot) {
    protein_from_letters("M", "A");
    sequence* s = own_sequence("S", "A");
    assign_sequences();
    // A one-slot sequence stays own even though its A equals the one-residue molecule.
    EXPECT_TRUE(s->owned[0]);
}

TEST_F(SequenceTest, AssignResetsTheResiduumColour) {
    molecule* m = protein_from_letters("M", "AG");
    m->residua->seq_color = 0x123456;
    own_sequence("S", "AG");
    assign_sequences();
    // Assigning clears the sequence colour of each residue it points a slot at.
    EXPECT_EQ(m->residua->seq_color, 0);
}

// ---- Fill with gaps --------------------------------------------------------------

TEST_F(SequenceTest, FillWithGapsTurnsSelectedResiduesIntoGapsAndLeavesTheModel) {
    molecule* m = protein_from_letters("M", "ACDEFGHIKL");
    gather_sequences();
    residuum* r = m->residua;
    // Four steps from A reach F, the fifth residue; F, G and H are then selected.
    for (int i = 1; i < 5; i++) r = r->next;
    for (int i = 0; i < 3; i++, r = r->next) select_residuum_quiet(r);
    fill_selected_with_gaps();
    sequence* s = seq_list;
    EXPECT_EQ(slot_letters(s), "ACDE---IKL");
    // Each new gap keeps the residue's type and selection flag and is an own record.
    EXPECT_EQ(s->residua[4]->type, aa_index_of('F'));
    EXPECT_TRUE(s->residua[4]->flag & FLAG_SELECTED);
    EXPECT_TRUE(s->owned[4]);
    // The model's residue is left as it was: still PHE and still selected.
    EXPECT_STREQ(m->residua->next->next->next->next->name, "PHE");
    EXPECT_TRUE(m->residua->next->next->next->next->flag & FLAG_SELECTED);
}

// ---- Structural alignment import ---------------------------------------------------

TEST_F(SequenceTest, AlignmentPairGivesTwoGappedSequences) {
    molecule* a = protein_from_letters("A", "ACD");
    molecule* b = protein_from_letters("B", "EFG");
    std::vector<atom*> atoms_a = residue_atoms(a), atoms_b = residue_atoms(b);
    // In the column string, '+' pairs a residue of each molecule, 'D' puts a gap in the first
    // sequence and 'I' a gap in the second, as the letters below show.
    ASSERT_TRUE(add_alignment_pair("+DI+", 4, atoms_a.data(), atoms_b.data()));
    EXPECT_EQ(list_names(), "1,2");
    EXPECT_EQ(slot_letters(seq_list), "A-CD");
    EXPECT_EQ(slot_letters(seq_list->next), "EF-G");
    // Aligned letters point at the model's residua, and gap slots carry type 255.
    EXPECT_EQ(seq_list->residua[0], a->residua);
    EXPECT_EQ(seq_list->residua[1]->type, 255);
    EXPECT_EQ(seq_list->next->residua[1], b->residua->next);
}

TEST_F(SequenceTest, AlignmentPairWithNullArgumentsDoesNothing) {
    atom* none[1] = {nullptr};
    // Any null argument makes it return false without adding a sequence.
    EXPECT_FALSE(add_alignment_pair(nullptr, 1, none, none));
    EXPECT_FALSE(add_alignment_pair("+", 1, nullptr, none));
    EXPECT_FALSE(add_alignment_pair("+", 1, none, nullptr));
    EXPECT_EQ(seq_list, nullptr);
}

// ---- Marks ------------------------------------------------------------------------------

TEST_F(SequenceTest, MarkCommandsKeepTheCount) {
    own_sequence("a", "A");
    sequence* b = own_sequence("b", "C");
    own_sequence("c", "D");
    // With b alone marked, inverting leaves a and c marked, a count of 2.
    mark_sequences({b});
    invert_sequence_marks();
    EXPECT_EQ(seq_selected_count, 2);
    EXPECT_EQ(b->selected, 0);
    mark_all_sequences();
    EXPECT_EQ(seq_selected_count, 3);
    unmark_all_sequences();
    EXPECT_EQ(seq_selected_count, 0);
    // With nothing marked, first_marked_sequence falls back to the list's head.
    EXPECT_EQ(first_marked_sequence(), seq_list);
    mark_sequences({b});
    EXPECT_EQ(first_marked_sequence(), b);
    // Removing the one marked sequence, b, leaves the count at 0.
    remove_marked_sequences();
    EXPECT_EQ(list_names(), "a,c");
    EXPECT_EQ(seq_selected_count, 0);
}

// ---- Linking ----------------------------------------------------------------------------

// The list's end as a walk finds it.
sequence* walked_last() {
    sequence* s = seq_list;
    while (s && s->next) s = s->next;
    return s;
}

// Appending goes to the end the list keeps, not found by a walk: after every
// way a sequence leaves or joins the list, a new one lands at the real end.
TEST_F(SequenceTest, AppendingFollowsEveryChangeOfTheListsEnd) {
    own_sequence("a", "A");
    sequence* b = own_sequence("b", "C");
    sequence* c = own_sequence("c", "D");
    // Removing the tail c must move the list's end back to b.
    seq_remove(c);
    own_sequence("d", "E");
    EXPECT_EQ(list_names(), "a,b,d");
    // Removing head a and tail d together leaves b as both head and tail.
    mark_sequences({seq_list, walked_last()});
    remove_marked_sequences();
    sequence* x = new_sequence("x", 0);
    // x is inserted after b, the tail at that point, so x becomes the tail and e lands after it.
    seq_insert_after(b, x);
    own_sequence("e", "F");
    EXPECT_EQ(list_names(), "b,x,e");
    EXPECT_EQ(seq_last(), walked_last());
    // A gathered sequence at the end, dropped when the model frees its molecule.
    protein_from_letters("M", "AC");
    gather_sequences();
    EXPECT_EQ(list_names(), "b,x,e,M");
    // Clearing the world drops the gathered M, which was the tail, so f must land after e.
    clear_world();
    own_sequence("f", "G");
    EXPECT_EQ(list_names(), "b,x,e,f");
    EXPECT_EQ(seq_last(), walked_last());
    seq_free_all();
    // After everything is freed the list has no end, and the next sequence is head and tail at
    // once.
    EXPECT_EQ(seq_last(), nullptr);
    own_sequence("g", "H");
    EXPECT_EQ(list_names(), "g");
    EXPECT_EQ(seq_last(), seq_list);
}

// ---- The model frees what sequences hold -----------------------------------------

TEST_F(SequenceTest, DeletingAGatheredMoleculeDropsItsSequence) {
    protein_from_letters("A", "ACD");
    molecule* b = protein_from_letters("B", "EFG");
    gather_sequences();
    u32 before = seq_generation();
    delete_molecule(b);
    EXPECT_EQ(list_names(), "A");
    EXPECT_NE(seq_generation(), before);
    // The model-change flag reads true once; taking it clears it.
    EXPECT_TRUE(seq_take_model_change());
    EXPECT_FALSE(seq_take_model_change());
}

TEST_F(SequenceTest, DeletingSelectedResiduesKeepsAlignmentLettersAsOwnCopies) {
    molecule* a = protein_from_letters("A", "ACDE");
    molecule* b = protein_from_letters("B", "ACDE");
    std::vector<atom*> atoms_a = residue_atoms(a), atoms_b = residue_atoms(b);
    // '++++' pairs every residue of A with one of B, giving sequences "1" and "2".
    add_alignment_pair("++++", 4, atoms_a.data(), atoms_b.data());
    gather_sequences();
    select_residuum_quiet(b->residua->next);
    select_residuum_quiet(b->residua->next->next);
    update_selection(nullptr);
    delete_selected();
    // Sequence "2" keeps its four letters; the two deleted residues are its
    // own records now. The gathered sequence of B goes.
    EXPECT_EQ(list_names(), "1,2,A");
    sequence* two = seq_list->next;
    EXPECT_EQ(slot_letters(two), "ACDE");
    // Slot 0 still shares B's first residue, A.
    EXPECT_FALSE(two->owned[0]);
    EXPECT_TRUE(two->owned[1]);
    EXPECT_TRUE(two->owned[2]);
    EXPECT_EQ(two->residua[1]->molecule, nullptr);
    // B was A,C,D,E; with C and D gone, E is its second residue, so slot 3 points at
    // residua->next.
    EXPECT_EQ(two->residua[3], b->residua->next);
}

TEST_F(SequenceTest, DestroyingTheModelLeavesEverySlotReadable) {
    protein_from_letters("A", "ACDE");
    gather_sequences();
    own_sequence("own", "W-Y");
    molecule* b = protein_from_letters("B", "KLM");
    std::vector<atom*> atoms = residue_atoms(b);
    // B is aligned with itself, with one atom array used for both sides.
    add_alignment_pair("+++", 3, atoms.data(), atoms.data());
    add_new_world();
    protein_from_letters("C", "GG");
    gather_sequences();
    // After destroy_all the gathered sequences of A and C are gone, while the own sequence and the
    // aligned pair stay with own copies of every letter.
    destroy_all();
    // Every slot left is readable (the sanitizer would catch a freed one).
    EXPECT_EQ(list_names(), "own,1,2");
    for (sequence* s = seq_list; s; s = s->next)
        for (i32 k = 0; k < s->length; k++) EXPECT_TRUE(s->owned[k]);
    EXPECT_EQ(slot_letters(seq_list->next), "KLM");
    // A model is set up again after destroy_all, as destroy_and_start_again does.
    init_data_model();
}

TEST_F(SequenceTest, ClearingTheCurrentWorldDropsItsGatheredSequences) {
    protein_from_letters("A", "ACDE");
    gather_sequences();
    clear_world();
    // The world's only sequence was gathered, so the list becomes empty.
    EXPECT_EQ(seq_list, nullptr);
    protein_from_letters("B", "KL");
    gather_sequences();
    EXPECT_EQ(list_names(), "B");
}

// ---- Every way the model frees residua ------------------------------------------

// True when every source and every model slot of the list is a molecule, or a
// residuum of a molecule, that some world still holds.
bool list_points_at_live_model() {
    // The sets hold addresses only: sequence pointers are compared with them and never followed,
    // so a dangling one is caught without touching freed memory.
    std::set<const void*> live;
    for (world* w = world_list; w; w = w->next)
        for (molecule* m = w->molecules; m; m = m->next) {
            live.insert(m);
            for (residuum* r = m->residua; r; r = r->next) live.insert(r);
        }
    for (sequence* s = seq_list; s; s = s->next) {
        if (s->source && !live.count(s->source)) return false;
        // Own slots are skipped, since they hold no model record.
        for (i32 k = 0; k < s->length; k++)
            if (!s->owned[k] && !live.count(s->residua[k])) return false;
    }
    return true;
}

struct freeing_case {
    const char* label;
    // op runs after the setup of two gathered proteins, an aligned pair and an own sequence.
    void (*op)();
};

void delete_everything_selected() {
    select_all();
    delete_selected();
}

// Saves the worlds to a temporary file and reads it back with opt_replace_worlds set to 1.
void read_dump_replacing() {
    std::string path = make_temp_dir() + "/worlds.zel";
    // ASSERT_EQ in this void helper ends the helper, and fails the test, when saving does not
    // return 0.
    ASSERT_EQ(save_structure_file(path.c_str(), 6), 0);
    opt_replace_worlds = 1;
    open_structure_file(path.c_str(), "", 1);
    unlink(path.c_str());
}

void destroy_and_start_again() {
    destroy_all();
    init_data_model();
}

class ModelFreeing : public SequenceTest, public ::testing::WithParamInterface<freeing_case> {};

TEST_P(ModelFreeing, LeavesNoSlotOnAFreedRecord) {
    molecule* a = protein_from_letters("A", "ACDEF");
    molecule* b = protein_from_letters("B", "GHIKL");
    gather_sequences();
    std::vector<atom*> atoms_a = residue_atoms(a), atoms_b = residue_atoms(b);
    add_alignment_pair("+++++", 5, atoms_a.data(), atoms_b.data());
    own_sequence("own", "MNP");
    GetParam().op();
    // Whatever op freed, no source and no shared slot may point at a record that is gone from
    // every world.
    EXPECT_TRUE(list_points_at_live_model());
    // The aligned pair and the own sequence keep their letters whatever
    // became of the residues.
    std::string letters;
    for (sequence* s = seq_list; s; s = s->next)
        if (!s->source) letters += slot_letters(s) + ";";
    EXPECT_EQ(letters, "ACDEF;GHIKL;MNP;");
}

// Each instance runs one way of freeing model records, from deleting a selection to reading a dump
// over the worlds.
INSTANTIATE_TEST_SUITE_P(Operations, ModelFreeing,
                         ::testing::Values(freeing_case{"delete_selected", delete_everything_selected},
                                           freeing_case{"cut", cut_to_clipboard},
                                           freeing_case{"clear_world", clear_world},
                                           freeing_case{"remove_world", remove_world},
                                           freeing_case{"destroy_all", destroy_and_start_again},
                                           freeing_case{"dump_read_replacing", read_dump_replacing}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
