// velvix-admin: sets up a suite root and registers patients and movies in its database,
// the work the clinical suite does on a workstation that has one.

#include "suite_root.h"

#include "common/text_checks.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/register_analysis.h"
#include "outside/qntools.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>

using nlohmann::json;
using namespace suiteadmin;

namespace {

// Values in messages are escaped where they are echoed; the message as a whole once more,
// so no control character reaches the terminal raw.
int fail(const std::string& message) {
    // Returns the exit code, so a failing branch of main can report and leave in one statement.
    std::cerr << "velvix-admin: " << EscapedForMessage(message) << "\n";
    return 1;
}

// A field longer than its record column is cut when stored, as the suite's records always
// were; the user is told.
void warnIfCut(const char* option, const std::string& given, const std::string& stored) {
    // The caller passes the text as given and as fitted to its column; any difference means that
    // the end was lost. This only warns, and the exit code stays 0.
    if (given != stored)
        std::cerr << "velvix-admin: warning: " << option << " is longer than the record holds; "
                  << "stored as \"" << EscapedForMessage(stored) << "\"\n";
}

// Sex is stored as a code: "1" prints as male and any other value, an empty one included, as
// female.
json toJson(const PatientRecord& p) {
    return {{"key", p.m_strRegNo},       {"name", p.m_strName},
            {"reading", p.m_strKana},    {"sex", p.m_strSex == "1" ? "male" : "female"},
            {"birth", p.m_strBirthDate}, {"patientId", p.m_strPatientId},
            {"comment", p.m_strComment}};
}

// The movie type is printed both as its stored number and as the file extension derived from it,
// so a reader of the JSON can build the file name from photoId and extension.
json toJson(const PhotoRecord& p) {
    return {{"patient", p.m_strPatientKey},
            {"photoId", p.m_strPhotoId},
            {"date", p.m_strDate},
            {"movieType", p.m_nMovieType},
            {"extension", MovieExtension(p.m_nMovieType)},
            {"originalName", p.m_strOriginalName}};
}

json toJson(const MovaRecord& m) {
    return {{"patient", m.m_strPatientKey}, {"analysisId", m.m_strAnalysisId},
            {"type", m.m_strType},          {"photoId", m.m_strPhotoId},
            {"date", m.m_strDate},          {"comment", m.m_strComment},
            {"cycles", m.m_strCycleCount}};
}

} // namespace

// Declares the whole command tree first, with options bound to local variables, then runs the
// branch of the subcommand that was parsed. The suite functions return an error text, empty on
// success, which fail() turns into exit code 1. Results go to standard output, warnings and errors
// to standard error, so a script can capture the result alone.
int main(int argc, char** argv) {
    CLI::App app{"velvix-admin: suite root, patients, movies and analyses"};
    app.require_subcommand(1);

    std::string root;
    CLI::App* init = app.add_subcommand("init", "create a suite root with its settings");
    init->add_option("ROOT", root, "folder of the suite root")->required();

    std::string sex;
    // Never saved itself: the fields whose options were given are copied from here into the stored
    // record, or into a new one.
    PatientRecord given; // the values of the options given
    CLI::App* patientCmd = app.add_subcommand("patient", "patients")->require_subcommand(1);
    CLI::App* set = patientCmd->add_subcommand("set", "add or update a patient");
    set->add_option("--key", given.m_strRegNo, "patient key (registration number), 10 characters")
        ->required();
    // Each option given changes its field; a stored patient keeps the fields not given.
    const std::pair<CLI::Option*, std::string PatientRecord::*> fields[] = {
        {set->add_option("--name", given.m_strName), &PatientRecord::m_strName},
        {set->add_option("--reading", given.m_strKana, "reading of the name"),
         &PatientRecord::m_strKana},
        {set->add_option("--birth", given.m_strBirthDate, "birth date YYYYMMDD"),
         &PatientRecord::m_strBirthDate},
        {set->add_option("--patient-id", given.m_strPatientId), &PatientRecord::m_strPatientId},
        {set->add_option("--comment", given.m_strComment), &PatientRecord::m_strComment},
    };
    // Kept out of the table above because the word given is not what is stored: it is translated
    // to the code "1" or "2" after the other fields are copied.
    CLI::Option* sexOpt = set->add_option("--sex", sex, "male or female (new patients: female)")
                              ->check(CLI::IsMember({"male", "female"}));

    // Filled by the parser and handed to AddMovie as a whole; an empty photoId or date asks for
    // the default named in the help text.
    MovieRequest movie;
    CLI::App* movieCmd = app.add_subcommand("movie", "movies")->require_subcommand(1);
    CLI::App* add = movieCmd->add_subcommand("add", "register a movie file as a photo");
    add->add_option("--patient", movie.patientKey, "patient key, 10 characters")->required();
    add->add_option("--file", movie.source)->required();
    add->add_option("--photo-id", movie.photoId,
                    "10 characters (default: the next free identifier)");
    add->add_option("--date", movie.date, "shooting date YYYYMMDD (default: file date)");
    // Kept as a pointer so that --replace can exclude it: giving both flags is a parse error, and
    // AddMovie never sees the two set together.
    CLI::Option* ifMissing =
        add->add_flag("--if-missing", movie.ifMissing, "keep an existing photo of that identifier");
    add->add_flag("--replace", movie.replace, "replace the movie of an existing photo identifier")
        ->excludes(ifMissing);

    // Shared by "list photos", "list analyses" and "analysis list". That works because one run
    // accepts only one of them.
    std::string listKey;
    CLI::App* list = app.add_subcommand("list", "list records as JSON")->require_subcommand(1);
    CLI::App* listPatients = list->add_subcommand("patients", "every patient");
    CLI::App* listPhotos = list->add_subcommand("photos", "a patient's photos and movies");
    listPhotos->add_option("--patient", listKey)->required();
    CLI::App* listAnalyses = list->add_subcommand("analyses", "a patient's analyses");
    listAnalyses->add_option("--patient", listKey)->required();

    // Holds the values for "analysis add"; "analysis remove" has its own key and identifier below.
    RegisterRequest registration;
    std::string analysisFile;
    std::string removeKey, removeId;
    CLI::App* analysisCmd =
        app.add_subcommand("analysis", "analyses made elsewhere")->require_subcommand(1);
    CLI::App* analysisAdd = analysisCmd->add_subcommand(
        "add", "register an analysis file as the patient's next analysis");
    analysisAdd->add_option("--patient", registration.patientKey, "patient key, 10 characters")
        ->required();
    analysisAdd->add_option("--photo", registration.photoId,
                            "photo identifier of its movie (default: none)");
    analysisAdd->add_option("--date", registration.date,
                            "shooting date YYYYMMDD (default: the photo's, else the file's)");
    analysisAdd->add_option("--comment", registration.comment);
    analysisAdd->add_option("FILE", analysisFile, "analysis file (.kvt)")->required();
    CLI::App* analysisList = analysisCmd->add_subcommand("list", "a patient's analyses");
    analysisList->add_option("--patient", listKey)->required();
    CLI::App* analysisRemove =
        analysisCmd->add_subcommand("remove", "remove an analysis: its record and its files");
    analysisRemove->add_option("--patient", removeKey)->required();
    analysisRemove->add_option("--id", removeId, "analysis identifier")->required();

    // Returns from main on a parse error or after --help. Past this line the required options of
    // the chosen subcommand are known to be present.
    CLI11_PARSE(app, argc, argv);

    if (init->parsed()) {
        if (std::string e = InitRoot(root); !e.empty())
            return fail(e);
        return 0;
    }
    if (set->parsed()) {
        // An update starts from the stored record, because SetPatient writes the record as a
        // whole: a field left empty here would erase what is stored.
        PatientRecord patient;
        bool found = false;
        if (std::string e = FindPatient(given.m_strRegNo, patient, found); !e.empty())
            return fail(e);
        // A new patient starts with only the key and the code for female; --sex may still change
        // the code below.
        if (!found) {
            patient.m_strRegNo = given.m_strRegNo;
            patient.m_strSex = "2";
        }
        // count() tells an option that was given from one left out, which the text alone could
        // not. With only --name given, the name is replaced, and the reading, birth date, patient
        // ID and comment stay as FindPatient read them.
        for (const auto& [option, field] : fields)
            if (option->count() > 0)
                patient.*field = given.*field;
        if (sexOpt->count() > 0)
            patient.m_strSex = sex == "male" ? "1" : "2";
        if (std::string e = SetPatient(patient); !e.empty())
            return fail(e);
        // The same cut is worked out again after the save, so a warning speaks only of values that
        // were really stored. Fields whose options were not given are not compared.
        const PatientRecord fitted = patient.Fitted();
        for (const auto& [option, field] : fields)
            if (option->count() > 0)
                warnIfCut(option->get_name().c_str(), patient.*field, fitted.*field);
        return 0;
    }
    // AddMovie sets the path to the new file, or to the existing one when --if-missing keeps it,
    // so the command prints where the movie lies in both cases.
    if (add->parsed()) {
        std::filesystem::path stored;
        if (std::string e = AddMovie(movie, stored); !e.empty())
            return fail(e);
        // Only the recorded original name is subject to the column width; the stored file is named
        // after the photo identifier.
        warnIfCut("--file name", movie.source.filename().string(),
                  CutToField(movie.source.filename().string(), photo_width::kOriginalName));
        std::cout << stored.string() << "\n";
        return 0;
    }
    // Adding and removing share this branch because both work on an application state, which must
    // have its settings read and its data folders derived before a document or RemoveAnalysis uses
    // it.
    if (analysisAdd->parsed() || analysisRemove->parsed()) {
        CKvtAppState state{CProfile(CQNTools::GetProfilePath())};
        state.ReadSettings();
        state.DeriveDataFolders();
        if (analysisRemove->parsed()) {
            if (std::string e = RemoveAnalysis(state, removeKey, removeId); !e.empty())
                return fail(e);
            return 0;
        }
        // Read and analysed as the analysis program opens a saved analysis: a file that is
        // not an analysis is refused before anything is written.
        CKVTDoc doc(state, nullptr);
        // The document takes its content from the file here, so a failed load must end the command
        // before Analyse and RegisterAnalysis use it.
        if (const LoadResult loaded = doc.OnOpenDocument(analysisFile); !loaded.ok())
            return fail(analysisFile + " is not an analysis file: " + loaded.message);
        doc.Analyse();
        // Takes the document just analysed together with the options, and reports an error and a
        // warning apart: an error ends the command, a warning leaves the analysis registered and
        // the exit code 0.
        const RegisterResult r = RegisterAnalysis(doc, registration);
        if (!r.ok())
            return fail(r.error);
        if (!r.warning.empty())
            std::cerr << "velvix-admin: warning: " << EscapedForMessage(r.warning) << "\n";
        std::cout << r.path << "\n";
        return 0;
    }
    // The listing commands meet here. Each fills the same array and error text, and a patient
    // without records prints an empty array, not an error.
    json out = json::array();
    std::string e;
    if (listPatients->parsed()) {
        std::vector<PatientRecord> rows;
        e = ListPatients(rows);
        for (const auto& r : rows)
            out.push_back(toJson(r));
    } else if (listPhotos->parsed()) {
        std::vector<PhotoRecord> rows;
        e = ListPhotos(listKey, rows);
        for (const auto& r : rows)
            out.push_back(toJson(r));
    } else if (listAnalyses->parsed() || analysisList->parsed()) {
        std::vector<MovaRecord> rows;
        e = ListAnalyses(listKey, rows);
        for (const auto& r : rows)
            out.push_back(toJson(r));
    }
    // Checked before anything is printed, so a failed listing puts no partial JSON on standard
    // output.
    if (!e.empty())
        return fail(e);
    // Records written by other programs may hold any bytes: they are replaced, never fatal.
    std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}
