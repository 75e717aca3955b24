/*
 * Turns a batch's bits into decimal lines, chunk by chunk. lay_out_lines must run first: it fills
 * chunk_start, from which write_chunk_lines finds its own slice of the text space, so chunks can
 * be written in any order.
 */
#include "found_batch.hpp"

#include "search/text/decimal_text.hpp"
#include "platform/memory_pages.hpp"

#include <algorithm>
#include <span>

std::size_t text_space_room()
{
    // Ten digits and a line feed for each candidate.
    return batch_candidates * 11;
}

std::unique_ptr<char[]> make_text_space()
{
    // Left uninitialised (new char[], not make_unique): the pages past the lines are never taken.
    auto space = std::unique_ptr<char[]>(new char[text_space_room()]);
    // As far as the lines of real primes reach: at most about 300 KB, in the first block.
    map_pages_ahead(space.get(), std::size_t{512} << 10);
    return space;
}

namespace {

std::span<const std::uint64_t> chunk_bits(const found_batch& batch, std::size_t chunk)
{
    const std::size_t begin = chunk * chunk_words;
    // The last chunk may be shorter: of 10 words in chunks of 4, chunk 2 begins at 8 and gets 2.
    return std::span(batch.standing).subspan(begin, std::min(batch.standing.size() - begin, chunk_words));
}

std::uint64_t chunk_first(const found_batch& batch, std::size_t chunk)
{
    return candidate_of_bit(batch.first_candidate, chunk * chunk_words, 0);
}

} // namespace

void lay_out_lines(found_batch& batch)
{
    std::vector<std::size_t>& start = batch.text.chunk_start;
    // One entry more than chunks, so that start[chunk + 1] exists for the last one too. Chunks of
    // 30 and 50 bytes give 0, 30, 80.
    start.resize(batch.chunk_primes.size() + 1);
    std::size_t length = 0;
    for (std::size_t chunk = 0; chunk < batch.chunk_primes.size(); ++chunk) {
        start[chunk] = length;
        length += number_lines_length(chunk_bits(batch, chunk), chunk_first(batch, chunk), batch.chunk_primes[chunk]);
    }
    start.back() = length;
}

std::size_t chunk_count(const found_batch& batch)
{
    return batch.chunk_primes.size();
}

void write_chunk_lines(found_batch& batch, std::size_t chunk)
{
    const std::vector<std::size_t>& start = batch.text.chunk_start;
    // The slice ends where the next chunk's begins, which another thread may be writing.
    write_number_lines(std::span(batch.text.space.get() + start[chunk], start[chunk + 1] - start[chunk]),
                       chunk_bits(batch, chunk), chunk_first(batch, chunk));
}

std::string_view save_file_lines(const found_batch& batch)
{
    // A batch never laid out has no last entry to read, hence the 0.
    return {batch.text.space.get(), batch.text.chunk_start.empty() ? 0 : batch.text.chunk_start.back()};
}
