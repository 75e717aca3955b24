#pragma once

// What the transcript tests compare: the texts premiers writes on its console, as they arrive
// through a pipe (the answers typed are not echoed, so a transcript is the program's own output
// alone), and the files it leaves behind. The tests on a terminal wait for the same texts.

#include "program_driver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace transcript {

inline const std::string banner = "Bienvenue dans le programme de generation de nombres premiers\n"
                                  "premiers " PREMIERS_VERSION " - generateur de nombres premiers\n"
                                  "\n"
                                  "Vous pourrez arreter le programme a touts moments, il suffit de faire CTRL+C\n"
                                  "\n"
                                  "Demarrage du systeme de fichier...\n";
inline const std::string start_prompt = "Voulez-vous reprendre une ancienne sauvegarde ? (o ou n) : ";
inline const std::string save_name_prompt =
    "Entrez le nom du fichier d'ecriture (ou vont etre inscrit les nombres premiers) : ";
inline const std::string load_name_prompt = "Entrez le nom du fichier a charger : ";
inline const std::string file_opened =
    "\nLe fichier a ete ouvert correctement\nSysteme de fichier operationnel, tout est ok\n\n";
inline const std::string display_menu =
    "Que voulez-vous ?\n1 : Affichage normal (vitesse normale, on peut se situer par rapport a l'avancement, pas "
    "d'economie du processeur)\n\n2 : Sans aucun affichage (rapide, economie du processeur, mais pas pratique) \n"
    "Votre choix : ";
inline const std::string progress_run_start = "\nRappel : CTRL+C pour arreter\n";
inline const std::string unlimited_run_start =
    "Rappel : CTRL+C pour arreter\nCalcul en cours des nombres premiers...\n";
inline const std::string silent_run_start = "\n" + unlimited_run_start;
inline const std::string progress_prefix = "\rDernier nombre premier trouve : ";
inline const std::string not_a_number = "Ce n'est pas un nombre valide, reessayez : ";
inline const std::string input_ended = "\nFin de la saisie : arret du programme\n";
inline const std::string open_failure = "Fichier erronne, reessayez\n";
inline const std::string file_in_use = "Fichier deja utilise par un autre programme\n";
inline const std::string too_many_files = "Trop de fichiers ouverts : arret du programme\n";
inline const std::string write_failure = "\nErreur d'ecriture dans le fichier de sauvegarde : arret du programme\n";
inline const std::string out_of_memory = "\nMemoire insuffisante : arret du programme\n";
inline const std::string file_deleted = "\nLe fichier de sauvegarde a ete supprime : arret du programme\n";
inline const std::string load_failure = "Le programme n'a pas reussit a charger le fichier...\nFin du programme\n";
inline const std::string loading =
    "Fichier ok en ouverture\nChargement du fichier... (cette operation peut prendre du temps)\n";
inline const std::string loaded = "\nFichier en memoire : operation reussie !\n";
inline const std::string no_prime_in_file = "Le fichier ne contient aucun nombre premier...\nFin du programme\n";
inline const std::string incomplete_line_cut = "Derniere ligne incomplete retiree du fichier\n";
inline const std::string all_numbers_tested = "\nTous les nombres sur 32 bits ont ete testes\n";

// The answer to the start question, and the file name question it leads to.
inline std::string start_answer(bool resume)
{
    return resume ? "o" : "n";
}

inline const std::string& file_name_prompt(bool resume)
{
    return resume ? load_name_prompt : save_name_prompt;
}

// The answers of a whole run: start or resume on save_name, the limit, the display chosen (1 or
// 2), and the key that ends the program.
inline std::string run_answers(bool resume, std::uint32_t limit, int display_choice)
{
    return start_answer(resume) + "\n" + save_name + "\n" + std::to_string(limit) + "\n"
        + std::to_string(display_choice) + "\n\n";
}

inline std::string limit_prompt(std::uint64_t minimum)
{
    return "Entrez la limite (min : " + std::to_string(minimum) + ") : 0 pour aucune limite : ";
}

inline std::string limit_too_small(std::uint64_t minimum)
{
    return "La limite est trop petite, entrez-en une autre plus grande ou egale a " + std::to_string(minimum) + " : ";
}

inline std::string ignored_lines(std::uint64_t count)
{
    return "Lignes ignorees (aucun nombre valide) : " + std::to_string(count) + "\n";
}

// The report of a file cut where the line that holds its first zero byte starts.
inline std::string zero_bytes_cut(std::uint64_t line)
{
    return "Fichier abime a partir de la ligne " + std::to_string(line) + " (octets nuls) : fin du fichier retiree\n";
}

// The progress text shown when prime is found, with the count of primes known before it and, on
// a bounded run, its limit (0 for the unlimited run).
inline std::string progress_step(std::uint32_t prime, std::uint32_t known_count, std::uint32_t limit)
{
    // Appended piece by piece: g++ 12 at -O2 warns wrongly about a chain of string additions.
    std::string text(progress_prefix);
    text += std::to_string(prime);
    if (limit != 0) {
        text += '/';
        text += std::to_string(limit);
    }
    text += " - Testes : ";
    text += std::to_string(known_count);
    return text;
}

// The progress text of a bounded run: each prime found with the count of primes known before it.
inline std::string progress(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& primes_and_counts,
                            std::uint32_t limit)
{
    std::string text;
    for (const auto& [prime, known_count] : primes_and_counts) {
        text += progress_step(prime, known_count, limit);
    }
    return text;
}

inline std::string closing_report(std::uint32_t last_prime)
{
    return "\nTermine !!!\nLe dernier nombre premier ayant ete trouve est " + std::to_string(last_prime)
        + "\nAppuyez sur une touche pour arreter le programme\n";
}

// Everything a fresh start prints up to the limit question, the save file opened.
inline std::string fresh_start_until_limit()
{
    return banner + start_prompt + save_name_prompt + file_opened + limit_prompt(4);
}

// Everything a resume prints before the file's numbers are reported loaded.
inline std::string resume_until_loading()
{
    return banner + start_prompt + load_name_prompt + loading;
}

// Runs premiers on input in folder. Every session here ends within a second; one that runs away
// (an unlimited run started by mistake) is stopped and fails well before a minute (ten times
// later under PREMIERS_TEST_WRAPPER, as run_premiers allows).
inline run_result run_session(const std::filesystem::path& folder, const std::string& input)
{
    constexpr int seconds_allowed = 15;
    return run_premiers(folder, input, seconds_allowed);
}

inline std::filesystem::path fixture(const std::string& name)
{
    return std::filesystem::path(PREMIERS_FIXTURES) / "transcripts" / name;
}

// A fixture's text, the version its banner shows being the build's (written @PREMIERS_VERSION@ there).
inline std::string fixture_text(const std::string& name)
{
    std::string text = read_file(fixture(name));
    const std::string version_field = "@PREMIERS_VERSION@";
    for (auto at = text.find(version_field); at != std::string::npos; at = text.find(version_field, at)) {
        text.replace(at, version_field.size(), PREMIERS_VERSION);
    }
    return text;
}

inline const std::string seed_lines = "2\n3\n";
inline const std::string primes_to_7 = "2\n3\n5\n7\n";

using folder_map = std::map<std::string, std::string>;

// One session of a transcript table: the files put in a folder of its own, what is typed, and
// what the program must write on its console, the files it must leave and its exit status.
struct transcript_case {
    std::string name;
    std::string input;
    std::string output;
    int exit_status;
    folder_map folder_after;
    folder_map folder_before = {};
};

// Runs the case's session in a folder of its own, holding its folder_before (a name ending with a
// slash is a folder, as folder_content shows one), and compares the console, the exit status and
// the folder left. With line_ends_compared false, a Windows build's CR LF are made LF on both
// sides first (see with_lf_line_ends).
inline void expect_session(const transcript_case& expected, bool line_ends_compared)
{
    const auto compared = [line_ends_compared](auto text) {
        return line_ends_compared ? text : with_lf_line_ends(std::move(text));
    };
    const temporary_folder folder;
    for (const auto& [name, content] : expected.folder_before) {
        if (name.ends_with('/')) {
            std::filesystem::create_directories(folder / name);
        } else {
            write_file(folder / name, content);
        }
    }
    const run_result result = run_session(folder.path, expected.input);
    EXPECT_EQ(compared(result.output), compared(expected.output));
    EXPECT_EQ(result.exit_status, expected.exit_status);
    EXPECT_EQ(compared(folder_content(folder.path)), compared(expected.folder_after));
}

// Names the case in failure messages instead of dumping its bytes.
inline void PrintTo(const transcript_case& tested, std::ostream* stream)
{
    *stream << tested.name;
}

inline std::string case_name(const testing::TestParamInfo<transcript_case>& info)
{
    return info.param.name;
}

// The tables are instantiated where they are written; the test itself is in transcript_test.cpp.
class Transcript : public testing::TestWithParam<transcript_case> {};

} // namespace transcript
