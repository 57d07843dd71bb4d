// links: pursuivo_mime
// Reading address lists: typed lists of many members and the address fields of received mail.
// The time per address must stay the same as lists grow (the reader is one pass).
//
//   address_list_bench [--benchmark_...]
#include "mime/HeaderField.h"
#include "utility/address/EmailAddressList.h"
#include "utility/text/VariablePlaceholder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// "Member 1 <member1@example.org>, ..." or, bare, "member1@example.org, ...".
std::string AddressText(int count, bool bare = false)
{
    std::string text;
    for (int index = 0; index < count; ++index) {
        std::string address = "member" + std::to_string(index) + "@example.org";
        text += bare ? address + ", " : "Member " + std::to_string(index) + " <" + address + ">, ";
    }
    return text;
}

// As the engine runs: with the merge-field delimiters set, which address reading looks for.
void ReadTypedList(benchmark::State& state)
{
    SetVariablePlaceholderDelimiters("$(", ")");
    std::string text = AddressText(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        EmailAddressList list(text);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ReadTypedList)
    ->ArgsProduct({{1000, 10000, 160000}, {0, 1}})
    ->ArgNames({"addresses", "bare"})
    ->Unit(benchmark::kMillisecond);

// A received "To" field: read, names decoded, and written again as its read form.
void ReadReceivedField(benchmark::State& state)
{
    HeaderField field{"To", AddressText(static_cast<int>(state.range(0)))};
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeFieldValue(field).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadReceivedField)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
