#pragma once
// The shipped course sources compiled as kvcourse compiles them (items may be named as the English
// answer buttons show them) and written as course files, for tests that put a course in place.
#include "core/course_source.h"
#include "core/definitions.h"
#include "core/tutor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace kv::test {

// The item names of the English answer buttons.
inline const TDefinitionsTable* EnglishButtonNames()
{
    static const std::unique_ptr<TDefinitionsTable> table = [] {
        auto t = std::make_unique<TDefinitionsTable>();
        std::string error;
        EXPECT_TRUE(ButtonItemNames(std::string(KV_SOURCE_RESOURCES) + "/Language/English.LAN", *t, error)) << error;
        return t;
    }();
    return table.get();
}

// A course source of the repository (resources/Tutors/`source`) compiled as kvcourse compiles it,
// over `table` (the built-in definitions). False, with the fault reported, when it does not compile.
inline bool CompileCourse(const char* source, CompiledCourse& course, const TDefinitionsTable& table)
{
    std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + source, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const bool compiled = CompileCourseSource(text.str(), table, course, error, EnglishButtonNames());
    EXPECT_TRUE(compiled) << source << ": " << error;
    return compiled;
}

// A course source of the repository (resources/Tutors/`source`) written as a course file; adjust may
// change the compiled course and the course's definitions first.
inline bool WriteCourse(const char* source, const std::string& target,
                        const std::function<void(CompiledCourse&, TDefinitionsTable&)>& adjust = {})
{
    CompiledCourse course;
    auto table = std::make_unique<TDefinitionsTable>(DefaultDefinitions());
    if (!CompileCourse(source, course, *table))
        return false;
    if (adjust)
        adjust(course, *table);
    const auto image = BuildTutorImage(course.Title, course.Description, course.Author,
                                       reinterpret_cast<const uint8_t*>(table.get()), course.Lessons);
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return bool(out);
}

// A course source text compiled as kvcourse compiles it and written as the course file `target`.
inline ::testing::AssertionResult WriteCourseText(const std::string& source, const std::string& target)
{
    CompiledCourse course;
    std::string error;
    if (!CompileCourseSource(source, DefaultDefinitions(), course, error, EnglishButtonNames())
        || !WriteCourseFile(target, course, DefaultDefinitions(), error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

} // namespace kv::test
