// Every variant of a processor-specific function, the portable one included, against a plain
// reference written here bit by bit with the standard library: the program uses only one of them
// on a given processor, so each is tested here apart. A variant is skipped only where this
// processor lacks what it needs, and processor_runs, which says so, is held to the processor's own
// report read apart.

#include "search/sieve/pre_sieve_loops.hpp"
#include "search/sieve/wheel_bytes_loops.hpp"
#include "search/text/decimal_text.hpp"
#include "search/text/decimal_text_loops.hpp"
#include "search/variants/bit_count.hpp"
#include "search/variants/bit_count_loops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <bit>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether the build has variants for particular processors, and so reads the processor at all.
constexpr bool build_has_variants = PREMIERS_POPCNT_VARIANTS || PREMIERS_BMI2_VARIANTS || PREMIERS_AVX2_VARIANTS
    || PREMIERS_AVX512F_VARIANTS || PREMIERS_AVX512_COMPRESS_VARIANTS;

// The value of the kernel's first line about the processor that starts with field, each word
// between spaces; empty when it has none.
std::string kernel_processor_field(std::string_view field)
{
    std::ifstream cpu_info("/proc/cpuinfo");
    for (std::string line; std::getline(cpu_info, line);) {
        if (line.starts_with(field) && line.find(':') != std::string::npos) {
            return line.substr(line.find(':') + 1) + ' ';
        }
    }
    return {};
}

// Processors with the deposit instruction (BMI2's pdep), by vendor and family, and whether they
// take long over it, from their makers' manuals and measured latencies.
struct deposit_speed {
    const char* vendor;
    unsigned family;
    const char* names;
    bool slow;
};

const deposit_speed deposit_speeds[] = {
    {"GenuineIntel", 6, "Haswell and later cores", false},
    {"AuthenticAMD", 21, "Excavator", true},
    {"AuthenticAMD", 23, "Zen, Zen+, Zen 2", true},
    {"AuthenticAMD", 25, "Zen 3, Zen 4", false},
    {"AuthenticAMD", 26, "Zen 5", false},
    {"HygonGenuine", 24, "Dhyana", true},
};

// The table's row for the processor, if it has one.
const deposit_speed* deposit_speed_of(std::string_view vendor, unsigned family)
{
    for (const deposit_speed& row : deposit_speeds) {
        if (vendor == row.vendor && family == row.family) {
            return &row;
        }
    }
    return nullptr;
}

// The kernel's names of the features each instruction set needs, written here from the processor
// manuals, apart from the program's own list.
struct set_flags {
    instruction_set set;
    const char* name;
    std::initializer_list<const char*> flags;
};

const set_flags kernel_flags_of_sets[] = {
    {instruction_set::popcnt, "popcnt", {"popcnt"}},
    {instruction_set::bmi2, "bmi2", {"bmi2"}},
    {instruction_set::avx2, "avx2", {"avx2"}},
    {instruction_set::avx512f, "avx512f", {"avx512f"}},
    {instruction_set::avx512_compress, "avx512_compress", {"avx512f", "avx512bw", "avx512_vbmi2", "popcnt"}},
};

} // namespace

// The program does without the deposit instruction exactly where it is slow.
TEST(ProcessorRuns, DepositsSlowlyOnTheProcessorsThatTakeLongOverIt)
{
    for (const deposit_speed& row : deposit_speeds) {
        EXPECT_EQ(deposits_bits_slowly(row.vendor, row.family), row.slow) << row.vendor << " " << row.names;
    }
}

// The portable code runs everywhere; a build without variants never reads the processor.
TEST(ProcessorRuns, ThePortableCodeOnlyWhereTheBuildHasNoVariants)
{
    EXPECT_TRUE(processor_runs(instruction_set::portable));
    if (build_has_variants) {
        GTEST_SKIP() << "this build has variants: the processor decides";
    }
    for (const set_flags& set : kernel_flags_of_sets) {
        EXPECT_FALSE(processor_runs(set.set)) << set.name;
    }
}

// A set the processor has and processor_runs denies would leave every user the portable code, with
// every variant's test skipped: each set is checked against the kernel's reading of the processor.
TEST(ProcessorRuns, AgreesWithTheKernelsFlagsForEverySet)
{
    if (!build_has_variants) {
        GTEST_SKIP() << "this build has no variants for particular processors";
    }
    const std::string flags = kernel_processor_field("flags");
    if (flags.empty()) {
        GTEST_SKIP() << "no kernel's list of the processor's features to read (/proc/cpuinfo)";
    }
    // The kernel's words are between spaces.
    const std::string vendor = kernel_processor_field("vendor_id");
    const std::string family = kernel_processor_field("cpu family");
    const deposit_speed* const deposit = deposit_speed_of(
        vendor.substr(1, vendor.size() - 2), family.empty() ? 0 : static_cast<unsigned>(std::stoul(family)));
    for (const set_flags& set : kernel_flags_of_sets) {
        const bool kernel_has_all = std::all_of(set.flags.begin(), set.flags.end(), [&](const char* flag) {
            return flags.find(' ' + std::string(flag) + ' ') != std::string::npos;
        });
        if (set.set == instruction_set::bmi2 && kernel_has_all && deposit == nullptr) {
            // A processor the table does not know is no fault of the program's: the table wants a row.
            std::cout << "bmi2 left unchecked: this processor," << vendor << "family " << family
                      << ", is not in the table of deposit speeds\n";
        } else if (set.set == instruction_set::bmi2 && kernel_has_all) {
            EXPECT_EQ(processor_runs(set.set), !deposit->slow) << set.name << " on " << deposit->names;
        } else {
            EXPECT_EQ(processor_runs(set.set), kernel_has_all) << set.name;
        }
    }
}

namespace {

template <class Function>
std::string variant_name(const testing::TestParamInfo<processor_variant<Function>>& info)
{
    return info.param.name;
}

#define SKIP_WHERE_PROCESSOR_LACKS(variant)                                                                            \
    if (!processor_runs((variant).needs)) {                                                                            \
        GTEST_SKIP() << "this processor lacks what the " << (variant).name << " variant needs";                        \
    }

// Words from sparse to dense, as blocks of candidates leave them.
std::vector<std::uint64_t> random_words(std::mt19937_64& random, std::size_t count)
{
    std::vector<std::uint64_t> words(count);
    for (std::size_t word = 0; word < count; ++word) {
        switch (word % 4) {
        case 0:
            words[word] = random();
            break;
        case 1:
            words[word] = random() & random() & random();
            break;
        case 2:
            words[word] = word % 8 == 2 ? 0 : ~std::uint64_t{0};
            break;
        default:
            words[word] = random() | random();
            break;
        }
    }
    return words;
}

bool bit_set(std::span<const std::uint64_t> words, std::size_t place)
{
    return (words[place / 64] >> (place % 64) & 1) != 0;
}

// The numbers first + 2i, one for each bit i set in words, in increasing order.
std::vector<std::uint64_t> numbers_of_bits(std::span<const std::uint64_t> words, std::uint64_t first)
{
    std::vector<std::uint64_t> numbers;
    for (std::size_t place = 0; place < words.size() * 64; ++place) {
        if (bit_set(words, place)) {
            numbers.push_back(first + 2 * std::uint64_t{place});
        }
    }
    return numbers;
}

class BitCounters : public testing::TestWithParam<processor_variant<bit_counter>> {};

TEST_P(BitCounters, CountEveryBitSet)
{
    SKIP_WHERE_PROCESSOR_LACKS(GetParam());
    std::mt19937_64 random(3);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        const std::vector<std::uint64_t> words = random_words(random, count);
        std::size_t bits = 0;
        for (const std::uint64_t word : words) {
            bits += static_cast<std::size_t>(std::popcount(word));
        }
        EXPECT_EQ(GetParam().function(words), bits) << count << " words";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, BitCounters, testing::ValuesIn(count_bits_variants), variant_name<bit_counter>);

// Odd numbers from just below powers of ten and ten thousands, where the shared leading digits
// change, up to the largest the lines are written for.
const std::uint64_t line_firsts[] = {1,
                                     9001,
                                     99999 - 2 * 64 * 20,
                                     999999 - 2 * 64 * 20,
                                     4294967295ULL - 2 * 64 * 40,
                                     99999999999ULL - 2 * 64 * 20,
                                     999999999999ULL - 2 * 64 * 40};

class NumberLinesWriters : public testing::TestWithParam<processor_variant<number_lines_writer>> {};

TEST_P(NumberLinesWriters, WriteALineForEveryBitSet)
{
    SKIP_WHERE_PROCESSOR_LACKS(GetParam());
    std::mt19937_64 random(5);
    for (const std::uint64_t first : line_firsts) {
        for (const std::size_t count : {std::size_t{1}, std::size_t{17}, std::size_t{40}}) {
            const std::vector<std::uint64_t> words = random_words(random, count);
            std::string lines;
            for (const std::uint64_t number : numbers_of_bits(words, first)) {
                lines += std::to_string(number) + '\n';
            }
            const std::size_t length = number_lines_length(words, first, count_bits(words));
            ASSERT_EQ(length, lines.size());
            // Written between guard bytes: no variant writes outside its text.
            const std::string expected = std::string(32, 'x') + lines + std::string(32, 'x');
            std::string text(length + 64, 'x');
            GetParam().function(std::span(text.data() + 32, length), words, first);
            EXPECT_EQ(text, expected) << count << " words from " << first;
        }
    }
}

// Runs of odd numbers, each a gap past the one before, written from their bits and against
// std::to_chars: across the powers of ten, where a line gains a digit, across ten thousands,
// where the shared leading digits change, from a word that starts before a ten thousand to one
// after it, and up to 4294967295. Texts both shorter and longer than a word's lines can take, so
// that every line meets the text's end at some offset.
TEST_P(NumberLinesWriters, MatchStandardDigitsAroundEveryChangeOfLeadingDigits)
{
    SKIP_WHERE_PROCESSOR_LACKS(GetParam());
    struct run {
        std::uint64_t first; // odd, the first candidate of the words
        std::uint64_t start; // odd, the first number with a line
        std::uint64_t gap;   // even
        std::size_t numbers;
    };
    std::vector<run> runs;
    for (std::uint64_t power = 10; power <= 100000000000ULL; power *= 10) {
        for (const std::uint64_t gap : std::initializer_list<std::uint64_t>{2, 4, 6, 22, 64, 128, 130, 254}) {
            const std::uint64_t start = power - 1 >= 20 * gap ? power + 1 - 20 * gap : 1;
            runs.push_back({start, start, gap, 60});
            runs.push_back({start > 200 ? start - 2 * 71 : 1, start, gap, 200});
        }
    }
    for (const std::uint64_t gap : std::initializer_list<std::uint64_t>{2, 10, 9998, 10000, 10002, 20002}) {
        runs.push_back({9991, 9993, gap, 40});
    }
    runs.push_back({4294967295ULL - 2 * 64 * 3, 4294967295ULL - 2 * 64 * 3, 2, 193});
    runs.push_back({4294967295ULL - 2 * 64 * 3 - 8, 4294967291ULL, 4, 2});
    for (const run& each : runs) {
        std::vector<std::uint64_t> words;
        std::string lines;
        for (std::size_t k = 0; k < each.numbers; ++k) {
            const std::uint64_t number = each.start + k * each.gap;
            const auto bit = static_cast<std::size_t>((number - each.first) / 2);
            words.resize(std::max<std::size_t>(words.size(), bit / 64 + 1));
            words[bit / 64] |= std::uint64_t{1} << (bit % 64);
            char digits[20];
            lines.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
            lines += '\n';
        }
        const std::size_t length = number_lines_length(words, each.first, each.numbers);
        ASSERT_EQ(length, lines.size()) << "from " << each.start << " by " << each.gap;
        const std::string expected = std::string(32, 'x') + lines + std::string(32, 'x');
        std::string text(length + 64, 'x');
        GetParam().function(std::span(text.data() + 32, length), words, each.first);
        EXPECT_EQ(text, expected) << "from " << each.start << " by " << each.gap;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, NumberLinesWriters, testing::ValuesIn(write_number_lines_variants),
                         variant_name<number_lines_writer>);

class ProgressLinesWriters : public testing::TestWithParam<processor_variant<progress_lines_writer>> {};

TEST_P(ProgressLinesWriters, WriteALineForEveryBitSetCountingOn)
{
    SKIP_WHERE_PROCESSOR_LACKS(GetParam());
    std::mt19937_64 random(7);
    for (const std::uint64_t first : line_firsts) {
        const std::vector<std::uint64_t> words = random_words(random, 40);
        std::string expected;
        std::uint64_t expected_count = 9990;
        for (const std::uint64_t number : numbers_of_bits(words, first)) {
            expected += "\rP : " + std::to_string(number) + "/9 - T : " + std::to_string(expected_count++);
        }
        std::string text(count_bits(words) * 64 + progress_line_slack, '\0');
        progress_lines lines("\rP : ", "/9 - T : ");
        std::uint64_t known_count = 9990;
        const char* const end = GetParam().function(lines, text.data(), words, first, known_count);
        EXPECT_EQ(std::string_view(text.data(), end), expected) << "from " << first;
        EXPECT_EQ(known_count, expected_count);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ProgressLinesWriters, testing::ValuesIn(write_progress_lines_variants),
                         variant_name<progress_lines_writer>);

class PatternCombiners : public testing::TestWithParam<processor_variant<pattern_combiner>> {};

// Patterns read from every bit place, over blocks whose size is no multiple of the registers': a
// bit stands where every pattern's bit at its place from its start is set.
TEST_P(PatternCombiners, KeepTheBitsSetInEveryPattern)
{
    SKIP_WHERE_PROCESSOR_LACKS(GetParam());
    std::mt19937_64 random(13);
    for (const std::size_t words : {std::size_t{1}, std::size_t{9}, std::size_t{4096}}) {
        std::vector<std::vector<std::uint64_t>> patterns;
        pattern_starts starts{};
        for (pattern_start& start : starts) {
            patterns.push_back(random_words(random, words + 70));
            const auto word = static_cast<std::size_t>(random() % 64);
            start = {patterns.back().data() + word, static_cast<unsigned>(random() % 64)};
        }
        std::vector<std::uint64_t> expected(words);
        for (std::size_t place = 0; place < words * 64; ++place) {
            bool standing = true;
            for (const pattern_start& start : starts) {
                standing = standing && bit_set(std::span(start.from, words + 1), start.shift + place);
            }
            expected[place / 64] |= std::uint64_t{standing} << (place % 64);
        }
        std::vector<std::uint64_t> standing(words);
        GetParam().function(starts, standing);
        EXPECT_EQ(standing, expected) << words << " words";
    }
}

class WheelBytesAnds : public testing::TestWithParam<processor_variant<wheel_bytes_and>> {};

// Blocks starting at each of the 15 odd places of a wheel byte, of a few candidates to a search's
// size, each a word short, whole or one candidate into the next, and of whole groups of words and
// more: a candidate's bit stays set where it was set and its wheel byte's bit is set, or where it
// has a factor 3 or 5. The bytes end where the taking may read at most, so a read past them is caught
// by the address sanitizer's build.
TEST_P(WheelBytesAnds, ClearTheCandidatesCrossedOffInTheirBytes)
{
    SKIP_WHERE_PROCESSOR_LACKS(GetParam());
    std::mt19937_64 random(17);
    const std::size_t counts[] = {1, 63, 64, 65, 15 * 64 - 1, 15 * 64, 15 * 64 + 1, 4000, 1 << 18};
    for (std::uint64_t first = 1000000001; first < 1000000001 + 30; first += 2) {
        for (const std::size_t count : counts) {
            const std::uint64_t first_byte = first / 30;
            const auto length = static_cast<std::size_t>((first + 2 * (count - 1)) / 30 - first_byte + 1);
            std::vector<std::uint8_t> bytes(length + wheel_bytes_read_past);
            for (std::uint8_t& byte : bytes) {
                byte = static_cast<std::uint8_t>(random() | random());
            }
            std::vector<std::uint64_t> bits = random_words(random, (count + 63) / 64);
            if (count % 64 != 0) {
                bits.back() &= (std::uint64_t{1} << (count % 64)) - 1;
            }
            std::vector<std::uint64_t> expected = bits;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t candidate = first + 2 * i;
                if (candidate % 3 == 0 || candidate % 5 == 0) {
                    continue;
                }
                const std::uint8_t byte = bytes[static_cast<std::size_t>(candidate / 30 - first_byte)];
                if ((byte >> wheel_index_of(static_cast<std::uint32_t>(candidate % 30)) & 1) == 0) {
                    expected[i / 64] &= ~(std::uint64_t{1} << (i % 64));
                }
            }
            GetParam().function(bits.data(), {first, count}, bytes.data());
            ASSERT_EQ(bits, expected) << count << " candidates from " << first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, WheelBytesAnds, testing::ValuesIn(and_wheel_bytes_variants),
                         variant_name<wheel_bytes_and>);

INSTANTIATE_TEST_SUITE_P(Variants, PatternCombiners, testing::ValuesIn(combine_patterns_variants),
                         variant_name<pattern_combiner>);

} // namespace
