// Compiles a course source (the readable text form, see core/course_source.h) into a course file.
// Usage: kvcourse SOURCE.txt OUTPUT.tut [LANGUAGE]
// Items may be named as the answer buttons show them in LANGUAGE (a language of the program's
// Language folder, English when not given) as well as by their built-in names, and exercises by the
// names the program shows them by in that language. An installed kvcourse reads the language files
// of its installation (share/kvint50/Language beside bin/); any other copy reads those of the folder
// KV_PROGRAM_FOLDER names, else of resources/ in the current folder, and says where it looked when it
// finds none there.
// Exit status: 0 compiled, 1 the source has a fault or the course cannot be written (nothing was
// written), 2 wrong arguments (also an output that is the source itself).
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/language_loader.h"
#include "platform/folders.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

// Whether two names are one file (by any path, a link or a second name of it).
bool SameFile(const char* a, const char* b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A folder as the teacher can find it: whole, from the root.
std::string LanguageFolderShown(const std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(folder, ec);
    return ec ? folder : whole.lexically_normal().string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.txt OUTPUT.tut [LANGUAGE]\n", argv[0]);
        return 2;
    }
    // A course written over its own source would leave the teacher without the text.
    if (SameFile(argv[1], argv[2])) {
        std::fprintf(stderr, "%s: is the source itself; name another file for the course (the source stays as it is)\n",
                     argv[2]);
        return 2;
    }
    // Past a file-size limit a write fails and is told like a full disk, instead of the limit's
    // signal ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream source;
    source << in.rdbuf();
    const kv::TDefinitionsTable& table = kv::DefaultDefinitions();

    // The names the answer buttons show, from the language file the program itself reads.
    const std::string language = argc == 4 ? argv[3] : kv::DefaultLanguage;
    const std::string languageFile = kv::FindLanguageFile(kv::ProgramFolder() + "Language/", language);
    kv::TDefinitionsTable buttons;
    std::array<std::string, 13> exercises;
    std::string error;
    const bool haveButtons = !languageFile.empty() && kv::ButtonItemNames(languageFile, buttons, error)
        && kv::ShownExerciseNames(languageFile, exercises, error);
    if (!haveButtons) {
        // Where it looked, and how to name the folder: a copy outside an installation (the one in a
        // build folder) looks in resources/ of the current folder unless told otherwise.
        const std::string why = error.empty()
            ? "no " + language + " language file in " + LanguageFolderShown(kv::ProgramFolder() + "Language/")
            : error;
        const std::string how = std::string("name the program folder (the one that holds Language/) with "
                                            "KV_PROGRAM_FOLDER, for example: KV_PROGRAM_FOLDER=/path/to/resources ")
            + argv[0] + " " + argv[1] + " " + argv[2] + (argc == 4 ? std::string(" ") + argv[3] : std::string());
        if (argc == 4) {
            std::fprintf(stderr, "%s: no language file of the program (%s); %s\n", language.c_str(), why.c_str(),
                         how.c_str());
            return 1;
        }
        std::fprintf(stderr,
                     "%s: the names the answer buttons show are not known (%s); items go by their built-in names "
                     "only; %s\n",
                     argv[1], why.c_str(), how.c_str());
    }

    kv::CompiledCourse course;
    if (!kv::CompileCourseSource(source.str(), table, course, error, haveButtons ? &buttons : nullptr,
                                 haveButtons ? &exercises : nullptr)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (const std::string& warning : course.Warnings)
        std::fprintf(stderr, "%s: %s\n", argv[1], warning.c_str());
    // Written as the program writes its files: the old course stays whole when the write fails.
    if (!kv::WriteCourseFile(argv[2], course, table, error)) {
        std::fprintf(stderr, "%s: the course cannot be written: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::printf("%s: %d %s\n", argv[2], course.LessonTotal(), course.LessonTotal() == 1 ? "lesson" : "lessons");
    return 0;
}
