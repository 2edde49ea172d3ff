#include "joblist.h"

#include "calculation.h"
#include "envi.h"
#include "inputerror.h"
#include "inputfile.h"
#include "linereader.h"
#include "pathnames.h"
#include "printable.h"
#include "records.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace osmira {

namespace {

bool isSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

bool isRelative(std::string_view path)
{
#ifdef _WIN32
    // "C:x" names a folder of drive C's own, not one beside the list.
    return !(!path.empty() && isSeparator(path[0])) && !(path.size() >= 2 && path[1] == ':');
#else
    return !path.starts_with('/');
#endif
}

// The list's folder as a prefix for its relative paths: "" when the list
// lies in the current folder.
std::string folderOf(const std::string &listPath)
{
    const auto end = std::find_if(listPath.rbegin(), listPath.rend(), isSeparator);
    return std::string(listPath.begin(), end.base());
}

// One spelling for the ways a list may name one output, only for comparing:
// "a/out.txt", "a/./out.txt" and "a//out.txt" come out alike. A ".." stays,
// since it may lead through a link.
std::string comparable(std::string_view path)
{
    std::string result;
    if (!path.empty() && isSeparator(path[0]))
        result += '/';
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!result.empty() && result.back() != '/')
                result += '/';
            result += part;
        }
        start = end + 1;
    }
    return result;
}

// A path of the list as the job opens it; a "./" in front adds nothing and
// goes, so that messages name "jobs/in.txt" rather than "jobs/./in.txt".
std::string inListFolder(const std::string &folder, std::string_view path)
{
    if (!isRelative(path))
        return std::string(path);
    while (path.size() >= 2 && path[0] == '.' && isSeparator(path[1])) {
        path.remove_prefix(2);
        while (!path.empty() && isSeparator(path[0]))
            path.remove_prefix(1);
    }
    return folder + std::string(path);
}

// What a run writes for an output: the file, and for an image NAME.bin
// (any case) its header, NAME.hdr; "NAME.HDR" beside an all-capital
// "NAME.BIN", which is that same file where names ignore case.
std::vector<std::string> filesWritten(const std::string &output)
{
    std::vector<std::string> files{output};
    if (isImagePath(output)) {
        files.push_back(output.substr(0, output.size() - 4) + ".hdr");
        if (const std::string header = headerPathOf(output); header != files.back())
            files.push_back(header);
    }
    return files;
}

// Which file a path names, for comparing: see InputFile::identityOf; where
// not even its folder is there, the path as spelt.
std::string identityOf(const std::string &path)
{
    std::string identity = InputFile::identityOf(path);
    return identity.empty() ? "path " + comparable(path) : identity;
}

// A job's use of a file, by the file's identity: the line, and whether the
// file is the header of the job's image rather than its input or output.
struct Use {
    std::uint64_t line = 0;
    bool header = false;
};

std::string jobCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " job" : " jobs"); }

} // namespace

JobList readJobList(const std::string &path)
{
    const PathNames names = PathNames::ofCurrentFolder();
    JobList list;
    list.name = printablePath(names.full(path));
    const std::string folder = folderOf(path);
    const auto refuse = [&](std::uint64_t line, const std::string &why) {
        throw InputError(list.name + ":" + std::to_string(line) + ": " + why);
    };

    InputFile file(path, names.full(path));
    LineReader reader(file.fd(), names.full(path), kMaxLineBytes);
    // The first job to write each file, and the first to read it: no job
    // may write a file another writes or reads, however the two name it.
    std::unordered_map<std::string, Use> writers, readers;
    FolderNames folders; // read once, however many images lie in one
    std::string_view text;
    while (reader.next(text)) {
        const std::uint64_t line = reader.lineNumber();
        const LineKind kind = classify(text);
        if (reader.truncated() && kind != LineKind::Comment)
            refuse(line, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        if (kind != LineKind::Point)
            continue;
        const std::size_t tab = text.find('\t');
        if (tab == std::string_view::npos)
            refuse(line, "no tab: a job is the input path, a tab, and the output path");
        if (text.find('\t', tab + 1) != std::string_view::npos)
            refuse(line, "more than one tab: a job is the input path, a tab, and the output path");
        const std::string_view input = text.substr(0, tab), output = text.substr(tab + 1);
        if (input.empty())
            refuse(line, "the input path before the tab is empty");
        if (output.empty())
            refuse(line, "the output path after the tab is empty");

        Job job;
        job.line = line;
        job.input = inListFolder(folder, input);
        job.output = inListFolder(folder, output);
        // Each task of an array reads the list again: a job must not
        // replace it under the others (through a link neither).
        if (file.isAlso(job.output))
            refuse(line, "the output " + printablePath(names.full(job.output)) + " is this list itself");

        std::vector<std::pair<std::string, std::string>> read, written; // identity, path
        for (const std::string &named : filesRead(names.full(job.input), folders))
            read.emplace_back(identityOf(named), named);
        for (const std::string &named : filesWritten(names.full(job.output)))
            written.emplace_back(identityOf(named), named);
        for (std::size_t i = 0; i < written.size(); ++i) {
            const auto &[identity, named] = written[i];
            const std::string what = "the output " + printablePath(named);
            // As the run itself refuses it, before any job runs.
            for (std::size_t k = 0; k < read.size(); ++k) {
                if (read[k].first == identity)
                    refuse(line, what + (k == 0 ? " is this job's own input" : " is this job's own input's header"));
            }
            if (const auto other = writers.find(identity); other != writers.end())
                refuse(line, what + " is written by line " + std::to_string(other->second.line) + " too");
            if (const auto other = readers.find(identity); other != readers.end()) {
                refuse(line, what + " is read by line " + std::to_string(other->second.line)
                                 + (other->second.header ? " (its input's header)" : " (its input)"));
            }
        }
        for (std::size_t k = 0; k < read.size(); ++k) {
            const auto &[identity, named] = read[k];
            if (const auto other = writers.find(identity); other != writers.end()) {
                refuse(line, (k == 0 ? "the input " : "the input's header ") + printablePath(named)
                                 + " is written by line " + std::to_string(other->second.line)
                                 + (other->second.header ? " (its output's header)" : " (its output)"));
            }
        }
        for (std::size_t i = 0; i < written.size(); ++i)
            writers.emplace(written[i].first, Use{line, i > 0});
        for (std::size_t k = 0; k < read.size(); ++k)
            readers.emplace(read[k].first, Use{line, k > 0});
        list.jobs.push_back(std::move(job));
    }
    if (list.jobs.empty())
        throw InputError(list.name + ": no jobs: the list is empty or holds only blank and comment lines");
    return list;
}

namespace {

// The list, or the status to end with when it cannot be read; its message
// already said.
bool read(const std::string &path, JobList &list, int &status)
{
    try {
        list = readJobList(path);
        return true;
    } catch (const InputError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = kBadInput;
    } catch (const FileError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = kFileFailed;
    }
    return false;
}

} // namespace

int runJobs(const Options &options)
{
    JobList list;
    int status = kDone;
    if (!read(options.batch, list, status))
        return status;

    auto first = list.jobs.begin(), last = list.jobs.end();
    if (options.task) {
        if (*options.task >= list.jobs.size()) {
            const std::string message = list.name + ": --task " + std::to_string(*options.task)
                                        + " is out of range: the list holds " + jobCount(list.jobs.size())
                                        + ", 0 to " + std::to_string(list.jobs.size() - 1);
            std::fprintf(stderr, "%s\n", message.c_str());
            return kBadInput;
        }
        first = list.jobs.begin() + static_cast<std::ptrdiff_t>(*options.task);
        last = first + 1;
    }
    for (auto job = first; job != last; ++job) {
        Options one = options;
        one.input = job->input;
        one.output = job->output;
        one.messagePrefix = list.name + ":" + std::to_string(job->line) + ": ";
        // 2 (bad input) is worse than 1 (a file), which is worse than 0.
        status = std::max(status, calculate(one));
    }
    return status;
}

int printJobs(const Options &options)
{
    JobList list;
    int status = kDone;
    if (!read(options.batch, list, status))
        return status;
    const PathNames names = PathNames::ofCurrentFolder();
    for (const Job &job : list.jobs) {
        const std::string line = names.full(job.input) + '\t' + names.full(job.output) + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the jobs to the standard output: %s\n",
                     kProgramName.data(), std::strerror(errno));
        return kFileFailed;
    }
    return kDone;
}

} // namespace osmira
