/*
 * Maps numeric language identifiers to the places in the program that show their text. A static
 * catalog lists every allowed identifier with its group bits and argument letters.
 * TIdentifierTable::Add checks each registration against that catalog and files one target per
 * requested group. Apply later sends a decorated text to every enabled target of an identifier.
 * The Register functions fill a table with setters that write into text arrays, single strings,
 * definition item names and tone-name texts, and PropertyTarget builds a setter for a Qt object
 * property. LanguageIdentifierTable supplies one shared table, and RemoveOwner drops the targets
 * of an owner that goes away.
 */
#include "core/identifier_table.h"

#include "core/code_page.h"
#include "core/tone_naming.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {

// The vocabulary: identifier, groups (bit 1 main, 2 settings dialog, 4 microphone wizard),
// arguments of a formatted text. Kept as written: a new identifier changes one line, not the table.
// clang-format off
const TLanguageIdentifierInfo kCatalog[] = {
    {5, 1, ""},      {6, 1, ""},       {7, 1, ""},      {8, 1, ""},      {10, 1, ""},     {12, 1, ""},
    {14, 1, ""},     {15, 1, ""},      {16, 1, ""},     {17, 1, ""},     {18, 1, ""},     {20, 1, ""},
    {21, 1, ""},     {22, 1, ""},      {23, 1, ""},     {24, 1, ""},     {25, 1, ""},     {26, 1, ""},
    {27, 1, ""},     {29, 1, ""},      {30, 1, ""},     {31, 1, ""},     {32, 1, ""},     {34, 1, ""},
    {37, 1, ""},     {38, 1, ""},      {40, 1, ""},     {42, 1, ""},     {44, 1, ""},     {45, 1, ""},
    {46, 1, ""},     {47, 1, ""},      {48, 1, ""},     {49, 1, ""},     {51, 1, ""},     {53, 1, ""},
    {55, 1, ""},     {56, 1, ""},      {58, 1, ""},     {60, 1, ""},     {61, 1, ""},     {62, 1, ""},
    {63, 1, ""},     {65, 1, ""},      {66, 1, ""},     {70, 1, ""},     {71, 1, ""},     {74, 2, ""},
    {76, 2, ""},     {78, 2, ""},      {80, 1, ""},     {81, 1, ""},     {83, 1, ""},     {84, 1, ""},
    {85, 1, ""},     {86, 1, ""},      {87, 1, ""},     {90, 1, ""},     {92, 1, ""},     {93, 1, ""},
    {95, 1, ""},     {96, 1, ""},      {97, 1, ""},     {98, 1, ""},     {100, 1, ""},    {101, 2, ""},
    {102, 1, ""},    {104, 2, ""},     {105, 2, ""},    {107, 2, ""},    {108, 2, ""},    {110, 2, ""},
    {111, 2, ""},    {115, 2, ""},     {117, 2, ""},    {120, 2, ""},    {125, 2, ""},    {126, 2, ""},
    {132, 2, ""},    {135, 2, ""},     {137, 1, ""},    {139, 3, ""},    {140, 2, ""},    {141, 2, ""},
    {142, 2, ""},    {145, 2, ""},     {146, 3, ""},    {150, 2, ""},    {151, 2, ""},    {152, 2, ""},
    {153, 2, ""},    {154, 2, ""},     {160, 2, ""},    {161, 2, ""},    {162, 2, ""},    {163, 2, ""},
    {164, 2, ""},    {165, 2, ""},     {167, 2, ""},    {168, 2, ""},    {171, 2, ""},    {173, 2, ""},
    {174, 2, ""},    {175, 2, ""},     {176, 2, ""},    {177, 2, ""},    {179, 2, ""},    {180, 2, ""},
    {182, 4, ""},    {183, 4, ""},     {186, 2, ""},    {187, 2, ""},    {188, 2, ""},    {191, 2, ""},
    {192, 2, ""},    {193, 2, ""},     {194, 2, ""},    {195, 2, ""},    {200, 1, ""},    {205, 1, ""},
    {208, 3, ""},    {210, 1, ""},     {211, 1, ""},    {212, 1, ""},    {213, 1, ""},    {214, 1, ""},
    {220, 1, "dd"},  {221, 1, ""},     {222, 1, "dd"},  {223, 1, ""},    {224, 1, "dd"},  {230, 1, ""},
    {233, 1, ""},    {234, 1, "s"},    {235, 1, "ss"},  {236, 1, ""},    {237, 1, ""},    {238, 1, "ddd"},
    {240, 1, ""},    {241, 1, "d"},    {242, 1, "d"},   {243, 1, "dd"},  {244, 1, "dd"},  {245, 1, ""},
    {265, 1, ""},    {267, 1, ""},     {268, 1, ""},    {269, 1, "s"},   {270, 1, ""},    {308, 1, ""},
    {309, 1, ""},    {310, 1, ""},     {311, 1, ""},    {312, 1, ""},    {313, 1, ""},    {314, 1, ""},
    {315, 1, ""},    {316, 1, ""},     {317, 1, ""},
    {320, 1, ""},    {322, 1, ""},     {340, 1, ""},    {345, 1, ""},
    {350, 1, ""},    {355, 1, ""},     {360, 1, ""},    {361, 1, ""},    {362, 1, ""},    {363, 1, ""},
    {364, 1, ""},    {365, 1, ""},     {366, 1, ""},    {367, 1, ""},    {368, 1, ""},    {375, 1, ""},
    {380, 1, ""},    {386, 1, ""},     {387, 1, ""},    {388, 1, ""},    {389, 1, ""},    {390, 1, ""},
    {396, 1, ""},    {397, 1, ""},     {398, 1, ""},    {399, 1, ""},    {400, 1, ""},    {406, 1, ""},
    {411, 1, ""},    {420, 1, "d"},    {450, 1, ""},    {455, 1, "ss"},  {456, 1, "ss"},  {500, 1, ""},
    {510, 1, ""},    {515, 1, ""},     {516, 1, ""},    {517, 1, ""},    {520, 1, ""},    {521, 1, ""},
    {522, 1, ""},    {600, 1, ""},     {605, 1, ""},    {607, 1, ""},    {615, 1, ""},    {760, 1, ""},
    {800, 1, ""},    {805, 1, ""},     {807, 1, ""},    {808, 1, ""},    {809, 1, ""},    {811, 1, ""},
    {812, 1, ""},    {813, 1, ""},     {814, 1, "dd"},  {816, 1, ""},    {817, 1, "d"},   {818, 1, "d"},
    {819, 1, "d"},   {820, 1, ""},     {821, 1, ""},    {822, 1, "d"},   {823, 1, ""},    {825, 1, ""},
    {827, 1, ""},    {830, 1, ""},     {831, 1, ""},    {832, 1, ""},    {838, 1, "s"},   {840, 1, "s"},
    {905, 1, ""},    {907, 1, ""},     {910, 1, ""},    {912, 1, ""},    {915, 1, ""},    {920, 1, ""},
    {925, 1, ""},    {930, 1, ""},     {931, 1, ""},    {935, 1, ""},    {936, 1, ""},    {939, 1, ""},
    {940, 1, ""},    {941, 1, ""},     {942, 1, ""},    {950, 1, ""},    {952, 1, ""},    {954, 1, ""},
    {956, 1, ""},    {965, 1, ""},     {968, 1, ""},    {1000, 1, ""},   {1006, 1, ""},   {1008, 1, ""},
    {1010, 1, ""},   {1100, 1, ""},    {1106, 1, ""},   {1110, 1, ""},   {1200, 1, ""},   {1206, 1, ""},
    {1210, 1, ""},   {1212, 1, ""},    {1215, 1, ""},   {1220, 1, ""},   {1225, 1, ""},   {1230, 1, ""},
    {1235, 1, "dd"}, {1240, 1, ""},    {1245, 1, ""},   {1340, 1, ""},   {1400, 1, ""},   {1411, 1, ""},
    {1502, 1, ""},   {1510, 1, ""},    {1511, 1, ""},   {1512, 1, ""},   {1513, 1, ""},   {1514, 1, ""},
    {1515, 1, ""},   {1520, 1, ""},    {1600, 1, ""},   {1611, 1, ""},   {1730, 1, ""},   {1732, 1, ""},
    {1734, 1, ""},   {1736, 1, ""},    {1737, 1, ""},   {1738, 1, ""},   {1744, 1, ""},   {1746, 1, ""},
    {1750, 1, ""},   {1752, 1, ""},    {1753, 1, ""},   {1754, 1, ""},   {1755, 1, ""},   {1757, 1, ""},
    {1758, 1, ""},   {1760, 1, ""},    {1761, 1, ""},   {1770, 1, ""},   {1771, 1, ""},   {1772, 1, ""},
    {1775, 1, ""},   {1776, 1, ""},    {1777, 1, ""},   {1778, 1, ""},   {1779, 1, ""},   {1800, 1, ""},
    {1810, 1, "dd"}, {1811, 1, ""},    {1815, 1, ""},   {1816, 1, ""},   {1817, 1, "ss"}, {1818, 1, ""},
    {1819, 1, "s"},  {1902, 1, ""},    {1903, 1, ""},   {1905, 1, ""},   {1910, 1, ""},   {1912, 1, ""},
    {1913, 1, ""},   {1921, 1, ""},    {1923, 1, ""},   {1935, 1, ""},   {1936, 1, ""},   {1937, 1, ""},
    {1938, 1, ""},   {1945, 1, ""},    {2000, 1, ""},   {2011, 1, ""},   {2013, 1, ""},   {2100, 1, ""},
    {2102, 1, ""},   {3000, 1, ""},    {3001, 1, ""},   {3002, 1, ""},   {3003, 1, ""},   {3004, 1, ""},
    {3006, 1, ""},   {3007, 1, ""},    {3008, 1, ""},   {3010, 1, ""},   {3012, 1, ""},   {3014, 1, ""},
    {3016, 1, ""},   {3018, 1, ""},    {3020, 1, ""},   {3022, 1, ""},   {3024, 1, ""},   {3026, 1, ""},
    {3028, 1, ""},   {3030, 1, ""},    {3032, 1, ""},   {3034, 1, ""},   {3036, 1, ""},   {3038, 1, ""},
    {3040, 1, ""},   {3042, 1, ""},    {3044, 1, ""},   {3046, 1, ""},   {3048, 1, ""},   {3050, 1, ""},
    {3052, 1, ""},   {3054, 1, ""},    {3056, 1, ""},   {3058, 1, ""},   {3100, 1, ""},   {3102, 1, ""},
    {3104, 1, ""},   {3106, 1, ""},    {3108, 1, ""},   {3110, 1, ""},   {3112, 1, ""},   {3114, 1, ""},
    {3116, 1, ""},   {3118, 1, ""},    {3120, 1, ""},   {3122, 1, ""},   {3124, 1, ""},   {3126, 1, ""},
    {3128, 1, ""},   {3130, 1, ""},    {3132, 1, ""},   {3134, 1, ""},   {3136, 1, ""},   {3138, 1, ""},
    {3140, 1, ""},   {3142, 1, ""},    {3144, 1, ""},   {3146, 1, ""},   {3148, 1, ""},   {3149, 1, ""},
    {3150, 1, ""},   {3151, 1, ""},    {3152, 1, ""},   {3153, 1, ""},   {3154, 1, ""},   {3155, 1, ""},
    {3156, 1, ""},   {3157, 1, ""},    {3158, 1, ""},   {3159, 1, ""},   {3160, 1, ""},   {3170, 1, ""},
    {3171, 1, ""},   {3172, 1, ""},    {3173, 1, ""},   {3174, 1, ""},   {3175, 1, ""},   {3176, 1, ""},
    {3177, 1, ""},   {3178, 1, ""},    {3179, 1, ""},   {3190, 1, "s"},  {3192, 1, "s"},  {3194, 1, "s"},
    {3196, 1, "s"},  {3300, 1, ""},    {3302, 1, ""},   {3304, 1, ""},   {3306, 1, ""},   {3308, 1, ""},
    {3310, 1, ""},   {3312, 1, ""},    {3314, 1, ""},   {3316, 1, ""},   {3318, 1, ""},   {3320, 1, ""},
    {3322, 1, ""},   {3324, 1, ""},    {3326, 1, ""},   {3328, 1, ""},   {3329, 1, ""},   {3330, 1, ""},
    {3332, 1, ""},   {3334, 1, ""},    {3336, 1, ""},   {3338, 1, ""},   {3340, 1, ""},   {3342, 1, ""},
    {3344, 1, ""},   {3346, 1, ""},    {3348, 1, ""},   {3350, 1, ""},   {3352, 1, ""},   {3354, 1, ""},
    {3356, 1, ""},   {3358, 1, ""},    {3400, 1, ""},   {3401, 1, ""},   {3402, 1, ""},   {3403, 1, ""},
    {3404, 1, ""},   {3405, 1, ""},    {3406, 1, ""},   {3416, 1, ""},   {3439, 1, ""},   {3440, 1, ""},
    {3441, 1, ""},   {3442, 1, ""},    {3443, 1, ""},   {3444, 1, ""},   {3445, 1, ""},   {3450, 1, ""},
    {3451, 1, ""},   {3452, 1, ""},    {3453, 1, ""},   {3454, 1, ""},   {3455, 1, ""},   {3456, 1, ""},
    {3460, 1, ""},   {3461, 1, ""},    {3462, 1, ""},   {3464, 1, ""},   {3500, 1, ""},   {3501, 1, ""},
    {3502, 1, ""},   {3503, 1, ""},    {3504, 1, ""},   {3505, 1, ""},   {3506, 1, ""},   {3511, 1, ""},
    {3512, 1, ""},   {3514, 1, ""},    {3515, 1, ""},   {3516, 1, ""},   {3520, 1, ""},   {3521, 1, ""},
    {3523, 1, ""},   {3524, 1, ""},    {3525, 1, ""},   {3700, 1, "d"},  {3702, 1, ""},   {3704, 1, ""},
    {3706, 1, ""},   {3708, 1, ""},    {3710, 1, ""},   {3712, 1, ""},   {3728, 1, ""},   {3730, 1, ""},
    {3732, 1, ""},   {3734, 1, ""},    {3736, 1, ""},   {3738, 1, ""},   {3740, 1, ""},   {3742, 1, ""},
    {3750, 1, ""},   {3751, 1, ""},    {3780, 1, ""},   {3782, 1, ""},   {3784, 1, ""},   {3864, 1, ""},
    {4002, 1, ""},   {4004, 1, ""},    {4005, 1, ""},   {4006, 1, ""},   {4007, 1, ""},   {4008, 1, ""},
    {4012, 1, ""},   {4014, 1, ""},    {4016, 1, ""},   {4017, 1, ""},   {4018, 1, ""},   {4019, 1, ""},
    {4020, 1, "ss"}, {4023, 1, ""},    {4024, 1, ""},   {4026, 1, ""},   {4028, 1, "s"},  {4029, 1, ""},
    {4032, 1, "s"},  {4033, 1, ""},    {4035, 1, ""},   {4036, 1, ""},   {4037, 1, ""},   {4038, 1, ""},
    {4039, 1, ""},   {4042, 1, ""},    {4043, 1, ""},   {4044, 1, ""},   {4045, 1, ""},   {4046, 1, ""},
    {4048, 1, ""},   {4058, 1, ""},    {4087, 1, ""},   {4108, 1, ""},   {4112, 1, "s"},  {4113, 1, ""},
    {4130, 1, ""},   {4132, 1, ""},    {4134, 1, ""},   {4135, 1, ""},   {4300, 1, ""},   {4302, 1, ""},
    {4303, 1, ""},   {4304, 1, "dd"},  {4306, 1, "dd"}, {4312, 1, ""},   {4314, 1, ""},   {4316, 1, ""},
    {4318, 1, ""},   {4320, 1, "sd"},  {4322, 1, "sd"}, {4324, 1, "sd"}, {4325, 1, ""},   {4326, 1, ""},
    {4328, 1, ""},   {4330, 1, ""},    {4334, 1, ""},   {4340, 1, ""},   {4350, 1, ""},   {4351, 1, ""},
    {4354, 1, ""},   {4356, 1, ""},    {4357, 1, ""},   {4358, 1, ""},   {4359, 1, ""},   {4361, 1, ""},
    {4362, 1, ""},   {4363, 1, ""},    {4374, 1, ""},   {4500, 1, ""},   {4502, 1, ""},   {4504, 1, ""},
    {4505, 1, ""},   {4506, 1, ""},    {4507, 1, ""},   {4508, 1, ""},   {4510, 1, ""},   {4511, 1, ""},
    {4512, 1, ""},   {4513, 1, ""},    {4514, 1, ""},   {4515, 1, ""},   {4516, 1, ""},   {4518, 1, ""},
    {4519, 1, ""},   {4522, 1, "s"},   {4523, 1, "d"},  {4524, 1, ""},   {4528, 1, "d"},  {4529, 1, "d"},
    {4534, 1, ""},   {4536, 1, ""},    {4537, 1, ""},   {4600, 1, ""},   {4601, 1, ""},   {4604, 1, ""},
    {4606, 1, ""},   {4610, 1, ""},    {4612, 1, ""},   {4705, 2, ""},   {4706, 2, ""},   {4707, 2, ""},
    {4709, 2, ""},   {4710, 2, ""},    {4711, 2, ""},   {4900, 1, ""},   {4902, 1, ""},   {4903, 1, ""},
    {4904, 1, ""},   {4905, 1, ""},    {4906, 1, ""},   {4915, 1, ""},   {4920, 1, ""},   {4921, 1, ""},
    {5002, 1, "s"},  {5005, 1, ""},    {5006, 1, ""},   {5007, 1, ""},   {5008, 1, ""},   {5010, 1, ""},
    {5011, 1, "s"},  {5015, 1, ""},    {5016, 1, ""},   {5019, 1, ""},   {5020, 1, "s"},  {5021, 1, "s"},
    {5023, 1, ""},   {5024, 1, ""},    {5027, 1, ""},   {5030, 1, ""},   {5031, 1, ""},   {5032, 1, ""},
    {5033, 1, "s"},  {5035, 1, ""},    {5038, 1, ""},   {5040, 1, ""},   {5042, 1, "d"},  {5045, 1, "s"},
    {5050, 1, ""},   {5060, 1, ""},    {5061, 1, ""},   {5062, 1, ""},   {5066, 1, "s"},  {5108, 1, ""},
    {5110, 1, ""},   {5112, 1, ""},    {5113, 1, ""},   {5114, 1, ""},   {5115, 1, ""},   {5116, 1, ""},
    {5117, 1, ""},   {5120, 1, ""},    {5124, 1, ""},   {5126, 1, ""},   {5127, 1, ""},   {5128, 1, ""},
    {5129, 1, ""},   {5132, 1, ""},    {5150, 1, ""},   {5151, 1, ""},   {5153, 3, ""},   {5154, 2, ""},
    {5156, 1, ""},   {5157, 1, ""},    {5159, 1, ""},   {5160, 1, ""},   {5161, 1, ""},   {5162, 1, ""},
    {5164, 1, ""},   {5166, 1, ""},    {5167, 1, ""},   {5168, 1, ""},   {5169, 1, ""},   {5172, 1, ""},
    {5173, 1, ""},   {5174, 1, ""},    {5175, 1, ""},   {5176, 1, ""},   {5177, 1, ""},   {5178, 1, ""},
    {5180, 1, ""},   {5181, 1, ""},    {5183, 1, ""},   {5184, 1, ""},   {5185, 1, ""},   {5186, 1, "d"},
    {5188, 1, ""},   {5189, 1, ""},    {5191, 1, ""},   {5192, 1, ""},   {5193, 1, ""},   {5199, 1, "d"},
    {5210, 1, ""},   {5211, 1, ""},    {5212, 1, ""},   {5213, 1, ""},   {5214, 1, ""},   {5215, 1, ""},
    {5216, 1, ""},   {5217, 1, ""},    {5218, 1, ""},   {5219, 1, ""},   {5220, 1, ""},   {5221, 1, ""},
    {5222, 1, ""},   {5223, 1, ""},    {5224, 1, ""},   {5225, 1, ""},   {5226, 1, ""},   {5227, 1, ""},
    {5228, 1, ""},   {5229, 1, ""},    {5230, 1, ""},   {5231, 1, ""},   {5232, 1, ""},   {5252, 1, ""},
    {5254, 1, ""},   {5256, 1, ""},    {5260, 1, ""},   {5261, 1, ""},   {5262, 1, "s"},  {5264, 1, ""},
    {5265, 1, "s"},  {5268, 1, ""},    {5270, 1, ""},   {5274, 1, ""},   {5275, 1, ""},   {5277, 1, ""},
    {5309, 1, ""},   {5311, 1, ""},    {5312, 1, ""},   {5313, 1, ""},   {5314, 1, ""},   {5315, 1, ""},
    {5316, 1, ""},   {5317, 1, ""},    {5318, 1, ""},   {5319, 1, ""},   {5320, 1, ""},   {5321, 1, ""},
    {5600, 5, ""},   {5602, 4, "dd"},  {5604, 4, ""},   {5605, 4, "d"},  {5606, 4, ""},   {5607, 4, ""},
    {5609, 4, ""},   {5610, 4, ""},    {5611, 4, ""},   {5612, 4, ""},   {5615, 4, ""},   {5616, 4, ""},
    {5617, 4, ""},   {5618, 4, ""},    {5620, 4, ""},   {5621, 4, ""},   {5622, 4, ""},   {5623, 4, ""},
    {5624, 4, ""},   {5625, 4, ""},    {5626, 4, ""},   {5628, 4, ""},   {5629, 4, ""},   {5630, 6, ""},
    {5631, 4, ""},   {5633, 4, ""},    {5634, 4, ""},   {5635, 4, ""},   {5648, 6, ""},   {5649, 6, ""},
    {5650, 6, ""},   {5651, 6, ""},    {5652, 6, ""},   {5653, 6, ""},   {5654, 6, ""},   {5655, 6, ""},
    {5656, 6, ""},   {5657, 6, ""},    {5658, 6, ""},   {5659, 6, ""},   {5660, 6, ""},   {5661, 6, ""},
    {5662, 6, ""},   {5663, 6, ""},    {5664, 6, ""},   {5665, 6, ""},   {5666, 6, ""},   {5667, 6, ""},
    {5668, 6, ""},   {5669, 6, ""},    {5670, 6, ""},   {5671, 6, ""},   {5672, 6, ""},   {5673, 6, ""},
    {5674, 6, ""},   {5675, 6, ""},    {5676, 6, ""},   {5677, 6, ""},   {5678, 6, ""},   {5679, 6, ""},
    {5680, 6, ""},   {5681, 6, ""},    {5682, 6, ""},   {5683, 6, ""},   {5684, 6, ""},   {5685, 6, ""},
    {5686, 6, ""},   {5700, 1, ""},    {5702, 1, ""},   {5704, 1, ""},   {6000, 1, ""},   {6001, 1, ""},
    {6002, 1, ""},   {6003, 1, ""},    {6004, 1, ""},   {6006, 1, ""},   {6008, 1, ""},   {6010, 1, ""},
    {6012, 1, ""},   {6014, 1, "sds"}, {6015, 1, ""},   {6017, 1, ""},   {6018, 1, "ss"}, {6020, 1, "dd"},
    {6022, 1, ""},   {6024, 1, ""},    {6026, 1, ""},   {6028, 1, ""},   {6030, 1, ""},   {6032, 1, ""},
    {6034, 1, ""},   {6052, 1, ""},    {6054, 1, ""},    {6060, 1, ""},   {6062, 1, ""},   {6064, 1, ""},   {6066, 1, ""},
    {6068, 1, ""},   {6070, 1, "s"},   {6071, 1, ""},   {6072, 1, ""},   {6073, 1, "sd"}, {6074, 1, "ss"},
    {6075, 1, "s"},  {6076, 1, ""},    {6077, 1, ""},   {6078, 1, ""},   {6079, 1, ""},   {6080, 1, ""},   {6081, 1, ""},
    {6090, 1, ""},   {6091, 1, ""},
};
// clang-format on

} // namespace

// For a text "Open", the decorations give "Open", "Open...", "Open:", "&Open", "(Open)", "&Open >"
// and "< &Open" in the order of the cases. The decoration is added around the text the caller
// supplies, after translation.
LangString Decorate(TLanguageDecoration decoration, const LangString& text)
{
    switch (decoration) {
    case TLanguageDecoration::None:
        return text;
    case TLanguageDecoration::Ellipsis:
        return text + "...";
    case TLanguageDecoration::Colon:
        return text + ":";
    case TLanguageDecoration::AccessKey:
        return "&" + text;
    case TLanguageDecoration::Parentheses:
        return "(" + text + ")";
    case TLanguageDecoration::NextButton:
        return "&" + text + " >";
    case TLanguageDecoration::BackButton:
        return "< &" + text;
    }
    // Reached only for a value outside the listed enumerators, which is then passed through
    // undecorated.
    return text;
}

const std::vector<TLanguageIdentifierInfo>& LanguageIdentifierCatalog()
{
    // The vector is built from kCatalog once, on the first call, and shared by all later lookups.
    static const std::vector<TLanguageIdentifierInfo> catalog(std::begin(kCatalog), std::end(kCatalog));
    return catalog;
}

const TLanguageIdentifierInfo* FindLanguageIdentifier(int identifier)
{
    const auto& catalog = LanguageIdentifierCatalog();
    // This binary search relies on kCatalog staying in ascending identifier order; an entry
    // inserted out of order can make lookups miss. Looking up 221 finds its entry, while 219 lands
    // on 220 and returns null.
    auto it = std::lower_bound(catalog.begin(), catalog.end(), identifier,
                               [](const TLanguageIdentifierInfo& info, int id) { return info.Identifier < id; });
    return (it != catalog.end() && it->Identifier == identifier) ? &*it : nullptr;
}

// Only a single group bit maps to an index. A combined mask such as 3 gives -1, so Apply, Contains
// and Targets must be passed exactly one group.
int TIdentifierTable::GroupIndex(uint8_t group)
{
    switch (group) {
    case LanguageGroupMain:
        return 0;
    case LanguageGroupSettings:
        return 1;
    case LanguageGroupMicrophoneWizard:
        return 2;
    default:
        return -1;
    }
}

// A mistake in a registration surfaces as a std::logic_error at the point of registration, not
// when the text is later applied.
void TIdentifierTable::Add(uint8_t groups, int identifier, std::string name, TLanguageDecoration decoration,
                           TLanguageSetter set, const void* owner, TLanguageCondition enabled)
{
    const TLanguageIdentifierInfo* info = FindLanguageIdentifier(identifier);
    if (!info)
        throw std::logic_error("language identifier " + std::to_string(identifier) + " (" + name
                               + ") is not in the vocabulary");
    if (!set)
        throw std::logic_error("language identifier " + std::to_string(identifier) + " (" + name + ") has no target");
    // Rejects an empty mask, bits above 7, and any bit the catalog does not grant. For identifier
    // 139 (catalog groups 3), masks 1, 2 and 3 pass, while 4 fails because 4 & ~3 & 7 is 4.
    if (groups == 0 || (groups & ~info->Groups & 7) != 0 || (groups & ~7) != 0)
        throw std::logic_error("language identifier " + std::to_string(identifier) + " (" + name
                               + ") registered in a group it does not belong to");
    // A mask with several bits files a separate copy of the target in each group. Registering the
    // same identifier again adds another target instead of replacing the first.
    for (uint8_t group : {LanguageGroupMain, LanguageGroupSettings, LanguageGroupMicrophoneWizard}) {
        if (!(groups & group))
            continue;
        TLanguageTarget target;
        target.Group = group;
        target.Identifier = identifier;
        target.Name = name;
        target.Decoration = decoration;
        target.Set = set;
        target.Owner = owner;
        target.Enabled = enabled;
        // Targets are appended, so Apply calls them in the order they were registered.
        groups_[GroupIndex(group)][identifier].push_back(std::move(target));
    }
}

// Removes every target of the owner in all three groups, then erases identifiers that are left
// with no targets, so Contains reports false for them afterwards.
void TIdentifierTable::RemoveOwner(const void* owner)
{
    for (auto& group : groups_) {
        for (auto it = group.begin(); it != group.end();) {
            auto& targets = it->second;
            targets.erase(std::remove_if(targets.begin(), targets.end(),
                                         [owner](const TLanguageTarget& t) { return t.Owner == owner; }),
                          targets.end());
            it = targets.empty() ? group.erase(it) : std::next(it);
        }
    }
}

// Drops every target in all groups, releasing the setters and anything they captured.
void TIdentifierTable::Clear()
{
    for (auto& group : groups_)
        group.clear();
}

// Returns the number of setters called. That number is 0 for an invalid group, an unknown
// identifier, or targets that are all disabled.
int TIdentifierTable::Apply(uint8_t group, int identifier, const LangString& text) const
{
    int index = GroupIndex(group);
    if (index < 0)
        return 0;
    auto it = groups_[index].find(identifier);
    if (it == groups_[index].end())
        return 0;
    int applied = 0;
    // A setter may register or remove targets (a window created on the way); work on a copy.
    const std::vector<TLanguageTarget> targets = it->second;
    for (const TLanguageTarget& target : targets) {
        // An empty Enabled function counts as always enabled; only a condition that returns false
        // skips the target.
        if (target.Enabled && !target.Enabled())
            continue;
        // Decoration is applied per target, so one text can reach one place plain and another with
        // a colon or access key.
        target.Set(Decorate(target.Decoration, text));
        ++applied;
    }
    return applied;
}

// True only when at least one target is filed for the identifier in that single group.
bool TIdentifierTable::Contains(uint8_t group, int identifier) const
{
    int index = GroupIndex(group);
    return index >= 0 && groups_[index].count(identifier) != 0;
}

// groupMask may combine bits; the result is the union of the identifiers in those groups, sorted
// and without duplicates. An identifier registered in both settings and wizard groups therefore
// appears once.
std::vector<int> TIdentifierTable::Identifiers(uint8_t groupMask) const
{
    std::vector<int> ids;
    for (uint8_t group : {LanguageGroupMain, LanguageGroupSettings, LanguageGroupMicrophoneWizard}) {
        if (!(groupMask & group))
            continue;
        for (const auto& [id, targets] : groups_[GroupIndex(group)])
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The pointers refer to elements of the table's own vector for the identifier. A later Add or
// RemoveOwner touching that identifier can reallocate or erase the elements and invalidate the
// pointers.
std::vector<const TLanguageTarget*> TIdentifierTable::Targets(uint8_t group, int identifier) const
{
    std::vector<const TLanguageTarget*> result;
    int index = GroupIndex(group);
    if (index < 0)
        return result;
    auto it = groups_[index].find(identifier);
    if (it != groups_[index].end())
        for (const auto& t : it->second)
            result.push_back(&t);
    return result;
}

// The QPointer lets the setter notice that the object has been destroyed, after which applying a
// text does nothing. The property name is copied, so the caller's string need not outlive the
// setter.
TLanguageSetter PropertyTarget(QObject* object, const char* property)
{
    QPointer<QObject> guarded(object);
    std::string name(property);
    return [guarded, name](const LangString& text) {
        if (guarded)
            guarded->setProperty(name.c_str(), LanguageToDisplay(text));
    };
}

// One table for the whole run, created on the first call.
TIdentifierTable& LanguageIdentifierTable()
{
    static TIdentifierTable table;
    return table;
}

namespace {

// The setter keeps a reference to the array, so the array must outlive the table's use of it. A
// name such as "TipTexts[3]" appears in any exception that Add throws.
template <typename Array>
void AddElement(TIdentifierTable& table, uint8_t groups, int identifier, const char* arrayName, Array& array, int index,
                TLanguageDecoration decoration = TLanguageDecoration::None)
{
    table.Add(groups, identifier, std::string(arrayName) + "[" + std::to_string(index) + "]", decoration,
              [&array, index](const LangString& text) { array[index] = text; });
}

template <typename Array>
void AddRun(TIdentifierTable& table, uint8_t groups, int firstIdentifier, int step, const char* arrayName, Array& array,
            TLanguageDecoration decoration = TLanguageDecoration::None)
{
    // Element i receives identifier firstIdentifier + (i - low) * step. For an array indexed 1..3
    // with first 520 and step 1, that gives 520, 521 and 522; with step 2 it gives 520, 522 and
    // 524.
    for (int i = Array::low; i <= Array::high; ++i)
        AddElement(table, groups, firstIdentifier + (i - Array::low) * step, arrayName, array, i, decoration);
}

TLanguageDecoration DecorationOfLangText(int identifier)
{
    // Only the identifiers listed here get a decoration; every other text-table identifier is
    // applied plain.
    switch (identifier) {
    case 102:
        return TLanguageDecoration::Parentheses;
    case 4087:
    case 4601:
    case 6006:
    case 6008:
        return TLanguageDecoration::Colon;
    case 5110:
        return TLanguageDecoration::Ellipsis;
    case 5112:
        return TLanguageDecoration::NextButton;
    case 5113:
        return TLanguageDecoration::BackButton;
    default:
        return TLanguageDecoration::None;
    }
}

} // namespace

void RegisterTextTableIdentifiers(TIdentifierTable& table)
{
    // Each identifier's setter writes through the pointer that LangTextVariable returns at
    // registration time.
    for (int id : LangTextIdentifiers()) {
        LangString* var = LangTextVariable(id);
        // Identifier 5602 has only the wizard bit in the catalog, so filing it under the main
        // group would make Add throw.
        uint8_t group = id == 5602 ? LanguageGroupMicrophoneWizard : LanguageGroupMain;
        table.Add(group, id, "LangText" + std::to_string(id), DecorationOfLangText(id),
                  [var](const LangString& text) { *var = text; });
    }

    const uint8_t main = LanguageGroupMain;
    // Every identifier these runs produce must be in the catalog with the main bit, or
    // registration throws before the program runs on.
    AddRun(table, main, 515, 1, "ItemKindNames", ItemKindNames);
    AddRun(table, main, 520, 1, "NewItemTexts", NewItemTexts, TLanguageDecoration::Ellipsis);
    AddRun(table, main, 366, 1, "VoicingNames", VoicingNames);
    AddRun(table, main, 362, 1, "ProgressionVoicingNames", ProgressionVoicingNames);
    AddRun(table, main, 1770, 1, "KeyOrderNames", KeyOrderNames);
    AddRun(table, main, 1775, 1, "RootChoiceNames", RootChoiceNames);
    AddRun(table, main, 1510, 1, "LangTexts1510", LangTexts1510);
    // The two elements take identifiers 3001 and 3003, which do not follow a single step pattern,
    // so each is added on its own.
    AddElement(table, main, 3001, "LangTexts3001", LangTexts3001, 0);
    AddElement(table, main, 3003, "LangTexts3001", LangTexts3001, 1);
    AddRun(table, main, 3171, 1, "IntervalMenuNames", IntervalMenuNames);
    table.Add(main, 5264, "CustomizedText", [](const LangString& text) { CustomizedText = text; });
    table.Add(main, 3700, "StringCountText", [](const LangString& text) { StringCountText = text; });
    // Step 2 gives the elements every other identifier starting at 3702.
    AddRun(table, main, 3702, 2, "FretInstrumentNames", FretInstrumentNames);
    // The identifiers 4130, 4132, 4134 and 4135 are spaced unevenly, so each element is registered
    // separately.
    AddElement(table, main, 4130, "AccessNames", AccessNames, 0);
    AddElement(table, main, 4132, "AccessNames", AccessNames, 1);
    AddElement(table, main, 4134, "AccessNames", AccessNames, 2);
    AddElement(table, main, 4135, "AccessNames", AccessNames, 3);
    AddRun(table, main, 5210, 1, "InfoBoardTexts", InfoBoardTexts);
    // TipTexts[0] takes 5024; elements 1 to 11 take 5311 to 5321.
    AddElement(table, main, 5024, "TipTexts", TipTexts, 0);
    for (int i = 1; i <= 11; ++i)
        AddElement(table, main, 5310 + i, "TipTexts", TipTexts, i);

    // Elements 1 to 3 take identifiers 4705 to 4707, which the catalog grants only to the settings
    // group.
    for (int i = 1; i <= 3; ++i)
        AddElement(table, LanguageGroupSettings, 4704 + i, "RemoteColumnTitles", RemoteColumnTitles, i);
    AddRun(table, LanguageGroupSettings, 4709, 1, "RemoteMessageTypeNames", RemoteMessageTypeNames);
    // The identifier runs backwards with k: k=12 gives 5648, k=0 gives 5660 and k=-26 gives 5686.
    // The catalog gives those entries groups 6, so each element gets one target in the settings
    // group and one in the wizard group.
    for (int k = -26; k <= 12; ++k)
        AddElement(table, LanguageGroupSettings | LanguageGroupMicrophoneWizard, 5660 - k, "TransposingInstrumentNames",
                   TransposingInstrumentNames, k);
}

void RegisterDefinitionsIdentifiers(TIdentifierTable& table, TDefinitionsTable& definitions)
{
    // Every catalog identifier is offered to both lookups. Any identifier they accept is filed in
    // the main group, so the lookups must answer only for identifiers whose catalog entry includes
    // the main bit, or Add throws.
    for (const TLanguageIdentifierInfo& info : LanguageIdentifierCatalog()) {
        const int id = info.Identifier;
        if (DefinitionNameTarget(definitions, id)) {
            table.Add(LanguageGroupMain, id, "Definitions item name " + std::to_string(id),
                      [&definitions, id](const LangString& text) {
                          // The item is looked up again on each apply instead of keeping a
                          // pointer, so later changes to the definitions are followed. When the
                          // item no longer exists, nothing is written. The definitions table is
                          // held by reference and must outlive the setter.
                          if (TItemName* name = DefinitionNameTarget(definitions, id))
                              SetNameText(*name, text); // cut to 51 bytes
                      });
        }
        // ToneNameTextTarget may also point this at a second string that receives the same text.
        std::string* also = nullptr;
        if (std::string* target = ToneNameTextTarget(id, &also)) {
            // Identifiers 3500 to 3525 are written through SetSyllable to both strings; all others
            // are assigned whole to the first string only.
            const bool syllable = id >= 3500 && id <= 3525;
            table.Add(LanguageGroupMain, id, "Tone name text " + std::to_string(id),
                      [target, also, syllable](const LangString& text) {
                          if (syllable) {
                              SetSyllable(*target, text); // at most 3 bytes
                              if (also)
                                  SetSyllable(*also, text);
                          } else {
                              *target = text;
                          }
                      });
        }
    }
}

void RegisterCoreLanguageIdentifiers(TIdentifierTable& table)
{
    // An identifier registered by both calls ends up with two targets, applied in this order: the
    // text tables first, then the definitions.
    RegisterTextTableIdentifiers(table);
    RegisterDefinitionsIdentifiers(table, Definitions);
}

} // namespace kv
