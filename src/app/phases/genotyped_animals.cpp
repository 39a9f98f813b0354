/*
 * Checks and names the genotyped animals against the pedigree. genotyped_names gives the name of
 * each used animal, joining family and ID when families of a .fam share an ID.
 * check_genotyped_animals finds used lines that share a new ID or a name: this is an error when a
 * pedigree is read and a warning otherwise. pedigree_keys maps each animal to its pedigree number,
 * or to a negative key when it is outside the pedigree. warn_outside_pedigree and
 * write_not_in_pedigree report the animals outside it.
 */
#include "app/phases/genotyped_animals.hpp"

#include <unordered_map>

#include "support/error.hpp"
#include "support/free_format.hpp"
#include "support/quoted.hpp"

namespace gm {

namespace {

// Animals named in one message at most; the count says how many more.
constexpr std::size_t kNamedAnimals = 20;

// Whether two families of the .fam use one animal ID.
bool families_share_ids(const AnimalIds& ids) {
  // The keys and values view strings in ids, which outlive the map.
  std::unordered_map<std::string_view, std::string_view> family_of;
  for (std::size_t k = 0; k < ids.family.size(); ++k) {
    const auto [it, added] = family_of.emplace(ids.idori[k], ids.family[k]);
    // For example, A in FAM1 and then A in FAM2 returns true, while A twice in FAM1 does not. All
    // lines are compared here, used or not.
    if (!added && it->second != ids.family[k]) return true;
  }
  return false;
}

std::string line_text(const AnimalIds& ids, std::size_t k) {
  // The line number comes from ids.line when it is there, and otherwise from the 1-based position.
  return std::to_string(k < ids.line.size() ? ids.line[k] : static_cast<long>(k + 1));
}

// An animal of the animals file as messages name it: 'ANIM7', in a .fam 'FAM1_7'.
std::string name_text(const AnimalIds& ids, std::size_t k) {
  return quoted(ids.family.empty() ? ids.idori[k] : ids.family[k] + "_" + ids.idori[k]);
}

// A pedigree in original IDs that names animals by their animal ID alone cannot tell apart the
// animals of two families of a .fam that share one.
void reject_shared_ids(const RunState& st) {
  const AnimalIds& ids = st.ids;
  std::unordered_map<std::string_view, std::size_t> first;
  for (std::size_t k = 0; k < ids.family.size(); ++k) {
    if (!ids.used(static_cast<std::int64_t>(k))) continue;
    // Only used lines are compared, and the first line of each animal ID is kept.
    const auto [it, added] = first.emplace(ids.idori[k], k);
    // A repeat within one family is not this error; check_genotyped_animals reports it.
    if (added || ids.family[it->second] == ids.family[k]) continue;
    throw Error(ErrorKind::Inconsistent,
                "lines " + line_text(ids, it->second) + " and " + line_text(ids, k) + " of " +
                    st.source->animals_file() + ": families " + quoted(ids.family[it->second]) +
                    " and " + quoted(ids.family[k]) + " both have an animal " +
                    quoted(ids.idori[k]) + ", and the pedigree file " + st.plan.pedigree_file +
                    " names animals by animal ID alone: give every animal an ID of its own, or "
                    "read the pedigree from a .fam (\"$PEDIGREE_FAM\" 1), where an animal is its "
                    "family and animal ID");
  }
}

}  // namespace

std::vector<std::string> genotyped_names(const AnimalIds& ids) {
  // Names are joined only when a .fam is read and two of its families share an animal ID. For
  // example, A in FAM1 and FAM2 gives "FAM1_A" and "FAM2_A".
  const bool joined = !ids.family.empty() && families_share_ids(ids);
  std::vector<std::string> names;
  for (std::size_t k = 0; k < ids.idori.size(); ++k) {
    if (!ids.used(static_cast<std::int64_t>(k))) continue;
    names.push_back(joined ? ids.family[k] + "_" + ids.idori[k] : ids.idori[k]);
  }
  return names;
}

void check_genotyped_animals(const RunState& st, Console& console) {
  const AnimalIds& ids = st.ids;
  const bool pedigree = st.plan.read_pedigree;
  // The check applies only when a pedigree in original IDs is read from a file other than a .fam
  // and the animals come with families.
  if (pedigree && st.plan.original_ids && !st.plan.fam_pedigree && !ids.family.empty()) {
    reject_shared_ids(st);
  }
  // The first line of each new ID and of each name (in a .fam: family and animal ID).
  std::unordered_map<std::int64_t, std::size_t> by_new;
  std::unordered_map<std::string, std::size_t> by_name;
  std::size_t pairs = 0;
  std::string first;
  for (std::size_t k = 0; k < ids.idori.size(); ++k) {
    if (!ids.used(static_cast<std::int64_t>(k))) continue;
    // A tab joins family and ID in the key, so "F" with "A_B" and "F_A" with "B" stay distinct. An
    // underscore join would make both "F_A_B".
    const std::string name =
        ids.family.empty() ? ids.idori[k] : ids.family[k] + '\t' + ids.idori[k];
    // Both maps are always updated, so each keeps the first line of its key.
    const auto [at_new, new_added] = by_new.emplace(ids.idnew[k], k);
    const auto [at_name, name_added] = by_name.emplace(name, k);
    if (new_added && name_added) continue;
    // Every clashing line is counted, but only the first clash is described.
    if (++pairs > 1) continue;
    // The earlier line is the holder of the name when the new ID was fresh, and otherwise the
    // holder of the new ID.
    const std::size_t j = new_added ? at_name->second : at_new->second;
    first = "lines " + line_text(ids, j) + " and " + line_text(ids, k) + " of " +
            st.source->animals_file() + ": ";
    // A fresh name means the clash is over a shared new ID. Otherwise the same animal appears on
    // two lines.
    first += name_added ? "animals " + name_text(ids, j) + " and " + name_text(ids, k) +
                              " have one new ID, " + std::to_string(ids.idnew[k])
                        : "both are animal " + name_text(ids, k);
  }
  if (pairs == 0) return;
  const std::string more =
      pairs > 1 ? " (and " + std::to_string(pairs - 1) + " more such lines)" : std::string();
  // With a pedigree the duplicate is an error, and without one it is only a warning.
  if (pedigree) {
    throw Error(ErrorKind::Inconsistent,
                first + more +
                    ", so the pedigree sees one animal with two rows of G: give each genotyped "
                    "animal a new ID and a name of its own, or keep one of its genotype lines");
  }
  console.warning(first + more +
                  ": G has two rows of one animal, which the files cannot tell apart; give each "
                  "genotyped animal a new ID and a name of its own, or keep one of its genotype "
                  "lines");
}

std::vector<std::int64_t> pedigree_keys(const RunState& st) {
  // Without original IDs, the pedigree keys are the used new IDs themselves.
  if (!st.plan.original_ids) return st.ids.idused;
  // Family and ID pairs are looked up only when the pedigree is a .fam and the animals have
  // families.
  const bool pairs = st.plan.fam_pedigree && !st.family.empty();
  std::vector<std::int64_t> keys(st.idori.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::int64_t number =
        st.pedigree_ids.find(pairs ? fam_key(st.family[k], st.idori[k]) : st.idori[k]);
    if (number == PedigreeIds::kAmbiguous) {
      throw Error(ErrorKind::Inconsistent,
                  "genotyped animal " + quoted(st.idori[k]) + " (new ID " +
                      std::to_string(st.ids.idused[k]) + "): families of the pedigree file " +
                      st.plan.pedigree_file +
                      " share that animal ID, and the genotypes name no family: give every "
                      "animal of the pedigree an ID of its own, or read the genotypes from the "
                      "same .fam's .bed");
    }
    // An animal outside the pedigree stands in as -1 - its row: an unrelated founder, and no
    // animal of the pedigree (rows_missing_from_pedigree finds it).
    keys[k] = number > 0 ? number : -1 - static_cast<std::int64_t>(k);
  }
  return keys;
}

std::string outside_pedigree_text(const RunState& st, const std::vector<std::size_t>& rows) {
  std::string text;
  // At most kNamedAnimals animals are named. For example, 25 rows give 20 names and " and 5 more".
  for (std::size_t k = 0; k < std::min(rows.size(), kNamedAnimals); ++k) {
    const std::size_t r = rows[k];
    if (k > 0) text += ", ";
    text += quoted(st.idori[r]) + " (new ID " + std::to_string(st.ids.idused[r]) + ")";
  }
  if (rows.size() > kNamedAnimals) {
    text += " and " + std::to_string(rows.size() - kNamedAnimals) + " more";
  }
  return text;
}

void warn_outside_pedigree(const RunState& st, Console& console) {
  const std::vector<std::size_t> rows = rows_missing_from_pedigree(st.pedigree, st.pedigree_keys);
  if (rows.empty()) return;
  // The count line as it always was, then the animals; one warning under "--strict" too.
  std::string count =
      Record()
          .text("genotyped animals not in the pedigree file, taken as unrelated founders:")
          .i64(static_cast<std::int64_t>(rows.size()))
          .str();
  // The formatted record's leading blanks are stripped before it becomes a warning line.
  count.erase(0, count.find_first_not_of(' '));
  console.warnings({count, "not in the pedigree file " + st.plan.pedigree_file + ": " +
                               outside_pedigree_text(st, rows) +
                               (rows.size() > kNamedAnimals && !st.plan.out.not_in_pedigree
                                    ? " (\"$NOTINPEDIGREEFILE\" lists them all)"
                                    : "")});
}

void write_not_in_pedigree(RunState& st, GLayout& layout) {
  layout.on_writer([&] {
    // The keys are recomputed here with pedigree_keys, and st.pedigree_keys is not read.
    const std::vector<std::size_t> rows =
        rows_missing_from_pedigree(st.pedigree, pedigree_keys(st));
    // The file has an "id new_id" header, then one line per animal outside the pedigree with its
    // original ID and new ID.
    write_outputs(st.outputs, {.kind = MatrixKind::NotInPedigree, .text = [&](std::string& out) {
                                 out += "id new_id\n";
                                 for (const std::size_t r : rows) {
                                   out += st.idori[r];
                                   out += ' ';
                                   out += std::to_string(st.ids.idused[r]);
                                   out += '\n';
                                 }
                               }});
  });
}

}  // namespace gm
