// Compiles a course source (the readable text form, see core/course_source.h) into a course file.
// Usage: kvcourse SOURCE.txt OUTPUT.tut [LANGUAGE]
// Items may be named as the answer buttons show them in LANGUAGE (a language of the program's
// Language folder, English when not given) as well as by their built-in names.
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/language_loader.h"
#include "platform/folders.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.txt OUTPUT.tut [LANGUAGE]\n", argv[0]);
        return 2;
    }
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
    std::string error;
    const bool haveButtons = !languageFile.empty() && kv::ButtonItemNames(languageFile, buttons, error);
    if (!haveButtons) {
        if (argc == 4) {
            std::fprintf(stderr, "%s: no language file of the program (%s)\n", language.c_str(),
                         error.empty() ? (kv::ProgramFolder() + "Language/").c_str() : error.c_str());
            return 1;
        }
        std::fprintf(stderr,
                     "%s: the names the answer buttons show are not known (%s); items go by their "
                     "built-in names only\n",
                     argv[1], error.empty() ? "no English language file" : error.c_str());
    }

    kv::CompiledCourse course;
    if (!kv::CompileCourseSource(source.str(), table, course, error, haveButtons ? &buttons : nullptr)) {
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
    std::printf("%s: %d lessons\n", argv[2], course.LessonTotal());
    return 0;
}
