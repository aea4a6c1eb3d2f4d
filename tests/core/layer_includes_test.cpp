// The layers use only the layers below them: platform < core < engine < exercises < shell. The analyzer
// stands apart: it includes nothing of the program, and the program reaches it only through its C API
// header. This reads every source file of the tree and names each include that breaks the order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLayers = {"platform", "core", "engine", "exercises", "shell"};
const std::string kAnalyzer = "analyzer";
const std::string kAnalyzerApi = "analyzer/include/";

// Rank of a program layer, -1 for anything else.
int Rank(const std::string& folder)
{
    for (size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i] == folder)
            return int(i);
    return -1;
}

std::string FirstPart(const std::string& path)
{
    const size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The path named by an #include line, or an empty string when the line is no include.
std::string IncludedPath(const std::string& line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return {};
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
        return {};
    const size_t end = line.find(line[i] == '"' ? '"' : '>', i + 1);
    return end == std::string::npos ? std::string() : line.substr(i + 1, end - i - 1);
}

// The includes of a file's text that break the layer order. `file` is the file's path from the top of
// the tree ("core/settings.cpp", "tests/engine/piano_test.cpp"); a test folder counts as its layer.
std::vector<std::string> WrongIncludes(const std::string& file, const std::string& text)
{
    std::string from = FirstPart(file);
    std::string inside = file;
    if (from == "tests") {
        inside = file.substr(6);
        from = FirstPart(inside);
    }
    const std::string folder = fs::path(inside).parent_path().generic_string();
    std::vector<std::string> wrong;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string named = IncludedPath(line);
        if (named.empty())
            continue;
        std::string target = named;
        // A relative include counts where it lands.
        if (target.rfind("./", 0) == 0 || target.rfind("../", 0) == 0)
            target = (fs::path(folder) / target).lexically_normal().generic_string();
        const std::string to = FirstPart(target);
        bool bad = false;
        if (from == kAnalyzer)
            bad = Rank(to) >= 0 || target.rfind("..", 0) == 0;
        else if (Rank(from) >= 0)
            bad = Rank(to) > Rank(from) || (to == kAnalyzer && target.rfind(kAnalyzerApi, 0) != 0);
        if (bad)
            wrong.push_back(file + ": " + named);
    }
    return wrong;
}

TEST(LayerIncludes, TheRuleNamesAnIncludeThatGoesUpOrIntoTheAnalyzer)
{
    struct Case {
        const char* file;
        const char* line;
        bool wrong;
    };
    const Case cases[] = {
        {"core/settings.cpp", "#include \"platform/registry_store.h\"", false},
        {"core/settings.cpp", "#include \"core/settings.h\"", false},
        {"core/settings.cpp", "#include \"engine/staff.h\"", true},
        {"core/settings.cpp", "  #  include <shell/main_window.h>", true},
        {"core/settings.cpp", "#include \"../exercises/akkord.h\"", true},
        {"platform/clock.cpp", "#include \"core/settings.h\"", true},
        {"engine/staff.cpp", "#include \"exercises/akkord.h\"", true},
        {"exercises/akkord.cpp", "#include \"shell/main_window.h\"", true},
        {"exercises/akkord.cpp", "#include \"engine/staff.h\"", false},
        {"shell/main_window.cpp", "#include \"exercises/akkord.h\"", false},
        {"engine/microphone_input.h", "#include \"analyzer/include/tonescan.h\"", false},
        {"engine/microphone_input.h", "#include \"analyzer/analyzer.h\"", true},
        {"analyzer/analyzer.h", "#include \"include/tonescan.h\"", false},
        {"analyzer/analyzer.h", "#include \"platform/clock.h\"", true},
        {"analyzer/analyzer.h", "#include \"../core/settings.h\"", true},
        {"tests/core/settings_test.cpp", "#include \"engine/staff.h\"", true},
        {"tests/shell/startup_test.cpp", "#include \"exercises/akkord.h\"", false},
        {"core/settings.cpp", "// #include \"shell/main_window.h\" was here", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!WrongIncludes(c.file, c.line).empty(), c.wrong) << c.file << " | " << c.line;
}

TEST(LayerIncludes, NoSourceFileIncludesAHigherLayer)
{
    const fs::path top = KV_SOURCE_DIR;
    std::vector<std::string> folders = kLayers;
    folders.push_back(kAnalyzer);
    int files = 0;
    std::vector<std::string> wrong;
    for (const std::string& layer : folders)
        for (const fs::path& root : {top / layer, top / "tests" / layer}) {
            if (!fs::is_directory(root))
                continue;
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
                const std::string ext = e.path().extension().string();
                if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                    continue;
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                ++files;
                for (std::string& w : WrongIncludes(fs::relative(e.path(), top).generic_string(), text.str()))
                    wrong.push_back(std::move(w));
            }
        }
    EXPECT_GT(files, 100) << "the source tree was not found at " << top;
    for (const std::string& w : wrong)
        ADD_FAILURE() << "includes a higher layer: " << w;
}

} // namespace
} // namespace kv
