#pragma once

// What a subcommand's exit status says.
namespace ExitCode {
constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
constexpr int Skipped = 3; // finished, with records left out
constexpr int NotFound = 3; // nothing matched what was asked for
// Printed, with cards to look at: type below a readable size, or a postal code to check.
constexpr int Unfit = 4;
constexpr int Stopped = 5; // stopped before changing anything: it would have deleted too much
constexpr int WrongPassword = 6; // the book's password was wrong: a script may ask again
} // namespace ExitCode
