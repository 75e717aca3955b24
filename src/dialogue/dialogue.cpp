#include "dialogue.hpp"

#include "search/prime_search.hpp"
#include "save_file/save_file.hpp"

#include <cctype>
#include <charconv>
#include <iomanip>
#include <limits>
#include <new>
#include <string>

namespace {

// Discards one character of console input, twice: the line end left by the last answer, then
// the first character of one more line, so the program waits for Enter.
void pause_before_exit(std::istream& console_input)
{
    console_input.get();
    console_input.get();
}

constexpr int exit_success = 0;
constexpr int exit_failure = 1;

void print_banner(std::ostream& console)
{
    console << "Bienvenue dans le programme de generation de nombres premiers" << std::endl
            << "premiers " PREMIERS_VERSION " - generateur de nombres premiers" << std::endl
            << std::endl
            << "Vous pourrez arreter le programme a touts moments, il suffit de faire CTRL+C" << std::endl
            << std::endl
            << "Demarrage du systeme de fichier..." << std::endl;
}

int end_of_input(std::ostream& console)
{
    console << "\nFin de la saisie : arret du programme" << std::endl;
    return exit_failure;
}

// Ends the program after a failure message: the pause, then status 1.
int fail_after_pause(std::istream& console_input, std::ostream& console, std::string_view message)
{
    console << message << std::endl;
    pause_before_exit(console_input);
    return exit_failure;
}

// Longer answers are cut there: no file name or number is that long, and input without any
// blank must not fill the memory.
constexpr std::size_t longest_word = 4096;

// One blank-delimited answer, read to its end; only its first longest_word characters are kept.
struct answer_word {
    std::string text;
    bool cut = false;
};

std::optional<answer_word> read_word(std::istream& console_input)
{
    answer_word word;
    if (!(console_input >> std::setw(longest_word) >> word.text)) {
        return std::nullopt;
    }
    // The rest of a longer word is dropped here, so that it never passes for the next answer.
    std::streambuf& input = *console_input.rdbuf();
    for (int c = input.sgetc(); c != std::char_traits<char>::eof() && !std::isspace(c); c = input.snextc()) {
        word.cut = true;
    }
    return word;
}

// The whole word as a number of type Number, after an optional plus sign: from_chars takes a
// minus sign but not a plus sign, and no sign may follow the plus.
template <typename Number>
std::optional<Number> parse_answer_number(std::string_view word)
{
    if (word.starts_with('+')) {
        word.remove_prefix(1);
        if (word.starts_with('-')) {
            return std::nullopt;
        }
    }
    Number value = 0;
    const char* const end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (word.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Reads answers until one parses, asking again after each that does not.
template <typename Number>
std::optional<Number> read_number(std::istream& console_input, std::ostream& console,
                                  std::optional<Number> (*parse)(std::string_view))
{
    for (;;) {
        const std::optional<answer_word> word = read_word(console_input);
        if (!word) {
            return std::nullopt;
        }
        if (const std::optional<Number> number = word->cut ? std::nullopt : parse(word->text)) {
            return number;
        }
        console << "Ce n'est pas un nombre valide, reessayez : " << std::flush;
        console_input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
}

int closing_report(std::istream& console_input, std::ostream& console, const prime_list& primes)
{
    console << "\nTermine !!!\nLe dernier nombre premier ayant ete trouve est " << primes.back()
            << "\nAppuyez sur une touche pour arreter le programme" << std::endl;
    pause_before_exit(console_input);
    return exit_success;
}

int all_numbers_tested(std::istream& console_input, std::ostream& console, const prime_list& primes)
{
    console << "\nTous les nombres sur 32 bits ont ete testes" << std::endl;
    return closing_report(console_input, console, primes);
}

int write_failure(std::istream& console_input, std::ostream& console)
{
    return fail_after_pause(console_input, console,
                            "\nErreur d'ecriture dans le fichier de sauvegarde : arret du programme");
}

constexpr std::string_view open_failure = "Fichier erronne, reessayez";

constexpr std::string_view load_failure = "Le programme n'a pas reussit a charger le fichier...\nFin du programme";
constexpr std::string_view file_deleted = "\nLe fichier de sauvegarde a ete supprime : arret du programme";

// Ends the program when the save file could not be opened, with the message that says why;
// cannot_use is the one for a file that cannot be used, which depends on the branch.
std::optional<int> refuse_unopened(std::istream& console_input, std::ostream& console, open_status opened,
                                   std::string_view cannot_use)
{
    switch (opened) {
    case open_status::opened:
        return std::nullopt;
    case open_status::in_use:
        return fail_after_pause(console_input, console, "Fichier deja utilise par un autre programme");
    case open_status::too_many_files:
        return fail_after_pause(console_input, console, "Trop de fichiers ouverts : arret du programme");
    case open_status::deleted:
        return fail_after_pause(console_input, console, file_deleted);
    case open_status::changed:
        // Written to by another program since it was loaded: what was loaded no longer holds.
        return fail_after_pause(console_input, console, load_failure);
    case open_status::write_failed:
        return write_failure(console_input, console);
    case open_status::failed:
        break;
    }
    return fail_after_pause(console_input, console, cannot_use);
}

// What the program holds once the save file is open: where the search stands, and the file.
struct session {
    search_start search;
    save_file file;
};

// The fresh branch: the seed primes, and a save file of that name emptied and given their lines.
// Returns an exit status when the program must end here.
std::optional<int> start_afresh(std::istream& console_input, std::ostream& console, session& state)
{
    state.search = fresh_start();
    console << "Entrez le nom du fichier d'ecriture (ou vont etre inscrit les nombres premiers) : " << std::flush;
    const std::optional<answer_word> name = read_word(console_input);
    if (!name) {
        return end_of_input(console);
    }
    if (name->cut) {
        return fail_after_pause(console_input, console, open_failure);
    }
    if (const std::optional<int> status =
            refuse_unopened(console_input, console, state.file.create_for_fresh_start(name->text), open_failure)) {
        return status;
    }
    if (!state.file.write_seed_primes()) {
        return write_failure(console_input, console);
    }
    return std::nullopt;
}

// The resume branch: reads the save file into the session, then reopens it for appending.
// Returns an exit status when the program must end here.
std::optional<int> resume_from_save_file(std::istream& console_input, std::ostream& console, session& state)
{
    console << "Entrez le nom du fichier a charger : " << std::flush;
    const std::optional<answer_word> name = read_word(console_input);
    if (!name) {
        return end_of_input(console);
    }
    const open_status opened = name->cut ? open_status::failed : state.file.open_to_resume(name->text);
    if (const std::optional<int> status = refuse_unopened(console_input, console, opened, load_failure)) {
        return status;
    }
    console << "Fichier ok en ouverture\nChargement du fichier... (cette operation peut prendre du temps)" << std::endl;
    const std::optional<load_summary> loaded = state.file.load(state.search.primes, most_loadable_numbers);
    if (!loaded) {
        return fail_after_pause(console_input, console, load_failure);
    }
    if (loaded->too_many_numbers) {
        return fail_after_pause(console_input, console,
                                "Le fichier contient trop de nombres pour etre repris...\nFin du programme");
    }
    if (state.search.primes.empty() && loaded->has_non_blank_line) {
        return fail_after_pause(console_input, console,
                                "Le fichier ne contient aucun nombre premier...\nFin du programme");
    }
    if (loaded->ignored_lines > 0) {
        console << "Lignes ignorees (aucun nombre valide) : " << loaded->ignored_lines << std::endl;
    }
    if (state.search.primes.empty()) {
        // Nothing but blanks: a file made empty elsewhere, or a fresh start killed before its seed
        // lines. It starts afresh, and its reopening gives it the seed lines.
        state.search = fresh_start();
    } else {
        state.search.candidate = resume_point(state.search.primes);
    }
    console << "\nFichier en memoire : operation reussie !" << std::endl;
    if (state.search.primes.back() == last_32_bit_number) {
        return all_numbers_tested(console_input, console, state.search.primes);
    }
    const reopened_file reopened = state.file.reopen_to_append();
    if (const std::optional<int> status = refuse_unopened(console_input, console, reopened.status, open_failure)) {
        return status;
    }
    if (reopened.end_removed) {
        if (loaded->zero_byte_line) {
            console << "Fichier abime a partir de la ligne " << *loaded->zero_byte_line
                    << " (octets nuls) : fin du fichier retiree" << std::endl;
        } else {
            console << "Derniere ligne incomplete retiree du fichier" << std::endl;
        }
    }
    return std::nullopt;
}

// Asks for the limit; 0 on the first answer means no limit. Nothing when input ends.
std::optional<std::uint32_t> ask_limit(std::istream& console_input, std::ostream& console, std::uint64_t minimum)
{
    console << "Entrez la limite (min : " << minimum << ") : 0 pour aucune limite : " << std::flush;
    std::optional<std::uint32_t> limit = read_number(console_input, console, parse_limit);
    if (!limit || *limit == 0) {
        return limit;
    }
    while (limit && *limit < minimum) {
        console << "La limite est trop petite, entrez-en une autre plus grande ou egale a " << minimum << " : "
                << std::flush;
        limit = read_number(console_input, console, parse_limit);
    }
    return limit;
}

int converse(std::istream& console_input, std::ostream& console)
{
    print_banner(console);
    console << "Voulez-vous reprendre une ancienne sauvegarde ? (o ou n) : " << std::flush;
    char start_answer = 0;
    if (!(console_input >> start_answer)) {
        return end_of_input(console);
    }

    session state;
    const std::optional<int> status = start_answer == 'o' ? resume_from_save_file(console_input, console, state)
                                                          : start_afresh(console_input, console, state);
    if (status) {
        return *status;
    }
    console << "\nLe fichier a ete ouvert correctement\nSysteme de fichier operationnel, tout est ok" << std::endl
            << std::endl;

    const std::uint64_t minimum = std::uint64_t{state.search.primes.back()} + 1;
    const std::optional<std::uint32_t> limit = ask_limit(console_input, console, minimum);
    if (!limit) {
        return end_of_input(console);
    }

    run_end end;
    if (*limit == 0) {
        end = run_unlimited(state.search.primes, state.search.candidate, state.file, console);
    } else {
        console << "Que voulez-vous ?\n1 : Affichage normal (vitesse normale, on peut se situer par rapport a "
                   "l'avancement, pas d'economie du processeur)\n\n2 : Sans aucun affichage (rapide, economie du "
                   "processeur, mais pas pratique) "
                << std::endl
                << "Votre choix : " << std::flush;
        const std::optional<std::int32_t> display_choice = read_number(console_input, console, parse_display_choice);
        if (!display_choice) {
            return end_of_input(console);
        }
        end = *display_choice > 1
            ? run_silent(state.search.primes, state.search.candidate, *limit, state.file, console)
            : run_progress(state.search.primes, state.search.candidate, *limit, state.file, console);
    }

    if (end == run_end::file_deleted) {
        return fail_after_pause(console_input, console, file_deleted);
    }
    if (end == run_end::write_failed || !state.file.close()) {
        return write_failure(console_input, console);
    }
    return end == run_end::all_numbers_tested ? all_numbers_tested(console_input, console, state.search.primes)
                                              : closing_report(console_input, console, state.search.primes);
}

} // namespace

std::optional<std::uint32_t> parse_limit(std::string_view word)
{
    // from_chars reads no minus sign into an unsigned number.
    return parse_answer_number<std::uint32_t>(word);
}

std::optional<std::int32_t> parse_display_choice(std::string_view word)
{
    return parse_answer_number<std::int32_t>(word);
}

int run_dialogue(std::istream& console_input, std::ostream& console)
{
    // Whatever stops the program here, the save file holds whole lines only: it is written in
    // whole batches, and closed as the session unwinds.
    try {
        return converse(console_input, console);
    } catch (const std::bad_alloc&) {
        return fail_after_pause(console_input, console, "\nMemoire insuffisante : arret du programme");
    } catch (...) {
        return fail_after_pause(console_input, console, "\nErreur interne : arret du programme");
    }
}
