#include <benchmark/benchmark.h>

#include <cstring>

// Without a filter of its own, a run leaves out the long benchmark matrices (names ending in
// "Matrix"); a filter that names one runs it.
int main (int argc, char** argv)
{
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::strncmp (argv[i], "--benchmark_filter", 18) == 0;
    benchmark::Initialize (&argc, argv);
    if (! filtered)
        benchmark::SetBenchmarkFilter ("-Matrix/");
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
