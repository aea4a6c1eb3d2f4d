// Compiles a course source (the readable text form, see core/course_source.h) into a tutor file.
// Usage: kvcourse SOURCE.txt OUTPUT.tut
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/tutor.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE.txt OUTPUT.tut\n", argv[0]);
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
    kv::CompiledCourse course;
    std::string error;
    if (!kv::CompileCourseSource(source.str(), table, course, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (const std::string& warning : course.Warnings)
        std::fprintf(stderr, "%s: %s\n", argv[1], warning.c_str());
    const std::vector<uint8_t> image = kv::BuildTutorImage(course.Title, course.Description, course.Author,
                                                           reinterpret_cast<const uint8_t*>(&table), course.Lessons);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d lessons\n", argv[2], course.LessonTotal());
    return 0;
}
