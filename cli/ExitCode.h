#pragma once

// What a subcommand's exit status says.
namespace ExitCode {
constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
constexpr int Skipped = 3; // finished, with records left out
constexpr int Unfit = 4;
constexpr int Stopped = 5; // stopped before changing anything: it would have deleted too much   // printed, with cards
                           // whose type had to go below a readable size
} // namespace ExitCode
