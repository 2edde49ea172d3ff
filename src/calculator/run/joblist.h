#pragma once

#include "commandline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace osmira {

// One line of a list of jobs: an input to read and the output to write, as
// the run opens them (a relative path in the list is taken against the
// list's own folder).
struct Job {
    std::string input;
    std::string output;
    std::uint64_t line = 0; // in the list, counted from 1
};

struct JobList {
    std::string name; // the list's path in full, for messages
    std::vector<Job> jobs;
};

// Reads and checks a whole list: one job a line, INPUT<TAB>OUTPUT; blank
// lines and lines whose first non-blank character is '#' hold no job. A
// line without exactly one tab or with an empty path is refused before
// anything runs, and so is a job that writes a file an earlier job writes
// or reads, that reads a file an earlier job writes, or that writes its own
// input, however the paths spell the file. Throws InputError (its text
// names the list and the line) or FileError.
JobList readJobList(const std::string &path);

// --batch: the list's jobs, or only job options.task, each run as a run of
// its own with the options' --dut1 and --threads; every message is put
// after the list's name and line. A failed job does not stop the next;
// returns the worst status of them all.
int runJobs(const Options &options);

// --batch LIST --dry-run: checks the list and prints each job's input and
// output in full, a tab between them, one job a line, for scripts that
// submit the jobs elsewhere.
int printJobs(const Options &options);

} // namespace osmira
