#pragma once
// Users of one installation: the user record in "Users.da5" with its CRC-protected backup
// "Users.re5", the shared id counters in "Common.da5", the classes in "Class.da5", the user's
// tutor progress and the per-exercise statistics worked out from the user's results.
#include "core/results.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

#pragma pack(push, 1)
// The user's tutor progress: tutor kind (0 standard, 1 jazz, 2 another tutor, -1 none),
// 20 lesson counters per kind (indexed by exercise number, 1-based lessons), the other tutor's file.
struct TTutorRef {
    int32_t Kind;
    int32_t Counters[3][20];
    uint8_t CustomFile[256];
};

struct TUserRec {
    uint16_t UserId; // above 0
    uint8_t Kind;    // 1..3
    uint8_t Unused3;
    uint8_t LoginName[64]; // at most 63 bytes; the program writes at most 31
    uint8_t FullName[32];  // "first" + "_" + "last" ("§" also separates)
    uint8_t Email[128];
    uint8_t Reserved228[263]; // kept as read
    uint8_t OwnSetup;         // trains with an exercise-setup file of his own
    TTutorRef Tutor;
    uint8_t CustomSetupFile[256];
    uint16_t ClassId; // 0 = none
    uint16_t Unused1250;
    uint32_t Crc; // CRC-32 of bytes 0..1251 (in the file)
};

struct TCommonRec {
    uint8_t Head[8];
    uint16_t NextIdKind1; // next id for users created with kind 1
    uint16_t NextIdOther; // next id for all other users
    uint8_t Rest[260];
};

struct TClassRec {
    uint8_t Name[40]; // at most 39 bytes
    uint16_t ClassId; // above 0
    uint16_t Unused;
};
#pragma pack(pop)

static_assert(sizeof(TTutorRef) == 500);
static_assert(offsetof(TTutorRef, CustomFile) == 244);
static_assert(sizeof(TUserRec) == 1256);
static_assert(offsetof(TUserRec, LoginName) == 4);
static_assert(offsetof(TUserRec, FullName) == 68);
static_assert(offsetof(TUserRec, Email) == 100);
static_assert(offsetof(TUserRec, OwnSetup) == 491);
static_assert(offsetof(TUserRec, Tutor) == 492);
static_assert(offsetof(TUserRec, CustomSetupFile) == 992);
static_assert(offsetof(TUserRec, ClassId) == 1248);
static_assert(offsetof(TUserRec, Crc) == 1252);
static_assert(sizeof(TCommonRec) == 272);
static_assert(offsetof(TCommonRec, NextIdKind1) == 8);
static_assert(offsetof(TCommonRec, NextIdOther) == 10);
static_assert(sizeof(TClassRec) == 44);
static_assert(offsetof(TClassRec, ClassId) == 40);

constexpr std::size_t UserRecDataSize = 1252; // bytes covered by the CRC
constexpr std::size_t UserRecFileSize = 1256;

// The built-in user record (copied for a new user) and common record.
const TUserRec& DefaultUserRec();
const TCommonRec& DefaultCommonRec();

uint32_t UserRecCrc(const TUserRec& rec);
bool UserRecCrcValid(const TUserRec& rec);

// Per-exercise statistics of a user.
struct TUserStatistic {
    double LastDate = 0;
    std::string LastSetupName;
    std::string LastTutorTitle;
    uint16_t LastScore = 0;
    uint16_t LastAnswered = 0;
    uint32_t PeriodScore = 0; // wider than the stored 16-bit values: sums of many results
    uint32_t PeriodAnswered = 0;
    double PeriodWorkTime = 0;
    double PeriodAnswerTime = 0;
    int32_t PeriodCount = 0;
};

class TUserInfo {
public:
    TUserInfo();
    TUserRec Rec;
    uint8_t StatisticsValid = 0;
    std::array<TUserStatistic, 12> Statistics{}; // index 0 = exercise 1
    std::string TutorTitle;
    std::string ClassName;
    std::string FullName;
};

struct TClassInfo {
    TClassRec Rec;
};

// Globals of the run.
extern std::unique_ptr<TUserInfo> CurrentUser;
extern TUserInfo* SelectedUser;                                  // the user other-user operations work on
extern std::vector<std::pair<std::string, TUserInfo*>> UserList; // stays empty in this build
extern std::vector<std::pair<std::string, std::unique_ptr<TClassInfo>>> ClassList;
extern bool ClassListLoaded;
extern TCommonRec CommonData;
extern int32_t ResultSumDays; // days over which the statistics are summed (set by the setup window)

std::string UsersFileName();       // SharedPath + "Data/Users.da5"
std::string UsersBackupFileName(); // SharedPath + "Data/Results/Users.re5"
std::string CommonFileName();
std::string ClassFileName();

// Users.
bool LoadUser(uint16_t userId, const std::string& name, bool makeCurrent);
bool FindUserBackup(uint16_t userId, const std::string& name, TUserRec& rec);
bool ReadUserRecord(TUserRec& rec);
bool SaveUserRecord(const TUserRec& rec, bool backup);
bool SaveUserBackup(const TUserRec& rec);
// The users of UserList by kind mask (bit 1 kind 1, 2 kind 2, 4 kind 3; negative = all) and class.
void ReadUserNames(std::vector<std::pair<std::string, TUserInfo*>>& list, int kindMask, int classId);

// The login name a user record holds, as UTF-8 text. The record keeps the login name as the system
// gives it (UTF-8), so that it matches the account at the next start; a name that is not UTF-8
// (written by an older installation) is read in the language's code page.
std::string LoginNameText(const TUserRec& rec);

std::string UserFirstName(std::string_view name);
std::string UserLastName(std::string_view name);
std::string UserFullName(std::string_view name);
std::string UserSortName(std::string_view name);

// Statistics; `today` is the current date in days (the clock's date when negative).
void CalcUserStatistics(TUserInfo& user, bool recalculate, double today = -1);
// The start of the statistics' period: `today` (the clock's date when negative) less ResultSumDays.
double StatisticsPeriodStart(double today = -1);
// The statistics CalcUserStatistics works out, summed straight from a result file by ScanResultFile
// (for a worker thread: no global is touched, nothing is shown, no result list is made). False when
// the file has to be read the usual way (see ScanResultFile); stamp tells which file was read.
bool ReadUserStatistics(const std::string& resultFile, double periodStart, std::array<TUserStatistic, 12>& statistics,
                        TResultFileStamp& stamp, const std::atomic<bool>* cancel = nullptr);
void CalcAllUserStatistics(bool all);

// Tutor progress.
void GetTutorFileName(const TTutorRef& ref, std::string& name);
void GetTutorProgress(const TTutorRef& ref, int32_t (&counters)[20]);
bool TutorRefFromFileName(const std::string& name, TTutorRef& ref);

// Shared counters.
bool LoadCommonData();
bool SaveCommonData(bool force);
// A fresh user id, never 0 and never one already present in "Users.da5"; 0 when none could be
// assigned (the failure has been reported).
uint16_t AssignUniqueUserId(uint8_t kind);

// Classes.
void LoadClasses();
void GetClassNameById(uint16_t id, std::string& name);

// The first-show steps that find or create the logged-in user (see FindOrCreateLoginUser).
struct LoginUserInput {
    std::string LoginName;     // empty when the login name is unknown
    bool AccountKnown = false; // the account query succeeded
    std::string AccountFullName;
};
enum class LoginUserOutcome { Existing, Created, Failed };
// Looks the user up by login name (or id 1 without one); when not found, creates CurrentUser from the
// built-in record with a fresh id and the full name from the account, the login name or an input box,
// and saves it with its backup. `applySettings` is called for a new user after the id is known and
// before the full name is asked (the main window's ApplySettings). Failed: no user could be created.
LoginUserOutcome FindOrCreateLoginUser(const LoginUserInput& input, const std::function<void()>& applySettings = {});

} // namespace kv
