// What becomes of a print job on its port target: PDF files that never
// overwrite, PDF and raw jobs to a queue command, jobs a target refuses kept
// in the port's own file with the reason, a retry, and the reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "suite/host/ports.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::EnvVar;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Stands in for the print module's drawing: the document is the job's bytes
// behind a marker; a job holding "!" cannot be drawn.
bool FakeRenderer(const std::vector<uint8_t>& job, std::vector<uint8_t>* pdf, std::string* reason) {
    std::string bytes(job.begin(), job.end());
    if (bytes.find('!') != std::string::npos) {
        *reason = "the drawing failed";
        return false;
    }
    std::string doc = bytes == "\x1b@" ? "" : "%PDF " + bytes;
    pdf->assign(doc.begin(), doc.end());
    return true;
}

class PortJobsTest : public ::testing::Test {
  protected:
    PortJobsTest() : cwd_(dir_.path()), lpt1_("SUITE_LPT1", nullptr) {
        host::ResetPorts();
        host::TakePortJobReports();
        host::SetPdfRenderer(&FakeRenderer);
    }
    ~PortJobsTest() override {
        host::ResetPorts();
        host::TakePortJobReports();
        host::SetPdfRenderer(nullptr);
    }

    void Use(const std::string& setting) {
        setenv("SUITE_LPT1", setting.c_str(), 1);
        host::ResetPorts();
        host::TakePortJobReports();
    }
    // One job on LPT1; its reports.
    std::vector<host::PortJobReport> Job(const std::string& bytes) {
        // What became of the bytes is read from the reports.
        for (char c : bytes) (void)host::PrinterPortWrite(0, static_cast<uint8_t>(c));
        host::EndPortJobs();
        return host::TakePortJobReports();
    }
    std::string Script(const char* name, const std::string& body) {
        std::string path = dir_ / name;
        EXPECT_TRUE(WriteBytes(path, "#!/bin/sh\n" + body + "\n"));
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string Out(const std::string& name) { return dir_ / "out" + "/" + name; }
    std::string Kept() { return ReadBytes(dir_ / "LPT1.PRN").value_or(""); }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_;
    EnvVar lpt1_;
};

TEST_F(PortJobsTest, EachPdfJobIsANewFileAndNoneIsOverwritten) {
    ASSERT_EQ(mkdir((dir_ / "out").c_str(), 0755), 0);
    struct Case {
        const char* setting;
        std::vector<std::string> files;  // the first and second job's, in out/
    };
    const Case cases[] = {
        {"out/LPT1.pdf", {"LPT1-0001.pdf", "LPT1-0003.pdf"}},
        {"out/job-{n}-x.pdf", {"job-0001-x.pdf", "job-0003-x.pdf"}},
        {"out/", {"LPT1-0001.pdf", "LPT1-0003.pdf"}},
        {"out/plain", {"plain-0001.pdf", "plain-0003.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Use(std::string("pdf:") + c.setting);
        // A file of the second number is there already: it is passed over.
        std::string second = c.files[1];
        second.replace(second.find("0003"), 4, "0002");
        ASSERT_TRUE(WriteBytes(Out(second), "someone else's"));

        for (int job = 0; job < 2; ++job) {
            std::string text = "job " + std::to_string(job);
            std::vector<host::PortJobReport> reports = Job(text);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].port, "LPT1");
            EXPECT_EQ(reports[0].problem, "");
            EXPECT_EQ(reports[0].file, Out(c.files[static_cast<std::size_t>(job)]));
            EXPECT_EQ(ReadBytes(reports[0].file), "%PDF " + text);
        }
        EXPECT_EQ(ReadBytes(Out(second)), "someone else's");
        EXPECT_EQ(Kept(), "");
        for (const std::string& f : c.files) unlink((Out(f)).c_str());
        unlink((Out(second)).c_str());
    }
    // A job that puts nothing on paper makes no file and no report.
    Use("pdf:out/LPT1.pdf");
    EXPECT_TRUE(Job("\x1b@").empty());
    EXPECT_FALSE(testsupport::Exists(Out("LPT1-0001.pdf")));
}

TEST_F(PortJobsTest, RefusedJobsAreKeptInThePortsFileWithTheReason) {
    std::string failing = Script("failing.sh",
                                 "cat > /dev/null\n"
                                 "echo 'lp: The printer or class does not exist.' >&2\nexit 1");
    std::string quiet = Script("quiet.sh", "cat > /dev/null; exit 4");
    struct Case {
        std::string setting;
        std::string job;
        std::string problem;
    };
    const Case cases[] = {
        {"queue-pdf:" + failing + " -d NoSuchQueue", "text",
         "lp: The printer or class does not exist."},
        {"queue:" + failing, "raw text", "lp: The printer or class does not exist."},
        {"queue-pdf:" + quiet, "text", quiet + " ended with status 4"},
        {"queue-pdf:no-such-spooler-program -d Office", "text",
         "cannot start no-such-spooler-program: no such program"},
        {"queue:no-such-spooler-program -o raw", "raw text",
         "cannot start no-such-spooler-program: no such program"},
        {"pdf:/nonexistent/dir/x.pdf", "text",
         "cannot create /nonexistent/dir/x-0001.pdf: No such file or directory"},
        {"pdf:x.pdf", "a ! that cannot be drawn", "cannot draw the PDF: the drawing failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        unlink((dir_ / "LPT1.PRN").c_str());
        Use(c.setting);
        std::vector<host::PortJobReport> reports = Job(c.job);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].problem, c.problem);
        EXPECT_EQ(reports[0].file, dir_ / "LPT1.PRN");
        EXPECT_TRUE(reports[0].retryable);
        // The printer bytes as they were sent, once.
        EXPECT_EQ(Kept(), c.job);
    }
}

TEST_F(PortJobsTest, ARetrySendsTheKeptJobAgain) {
    // The queue fails until a flag file appears, then takes the job.
    std::string received = dir_ / "received";
    std::string queue =
        Script("queue.sh", "if [ -e " + (dir_ / "ready") + " ]; then cat > " + received +
                               "; else cat >/dev/null; echo 'queue down' >&2; "
                               "exit 1; fi");
    Use("queue-pdf:" + queue);
    std::vector<host::PortJobReport> reports = Job("report");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problem, "queue down");
    host::PortJobReport again = host::RetryPortJob("LPT1");
    EXPECT_EQ(again.problem, "queue down");
    EXPECT_TRUE(again.retryable);
    ASSERT_TRUE(WriteBytes(dir_ / "ready", ""));
    again = host::RetryPortJob("LPT1");
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(ReadBytes(received), "%PDF report");
    EXPECT_EQ(Kept(), "report");  // kept once, not again by the retries
    EXPECT_EQ(host::RetryPortJob("LPT1").problem, "there is no job to send again");
}

TEST_F(PortJobsTest, OnlyJobsTheSettingsDoNotNameAreReported) {
    std::string received = dir_ / "received";
    std::string queue = Script("queue.sh", "cat > " + received);
    // No setting: the port's own file is named.
    std::vector<host::PortJobReport> reports = Job("abc");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problem, "");
    EXPECT_EQ(reports[0].file, dir_ / "LPT1.PRN");
    EXPECT_FALSE(reports[0].retryable);
    // A file, a queue that takes the job (as PDF or raw): nothing to say.
    for (std::string setting :
         {"file:" + (dir_ / "out.txt"), "queue-pdf:" + queue, "queue:" + queue}) {
        SCOPED_TRACE(setting);
        Use(setting);
        EXPECT_TRUE(Job("abc").empty());
    }
    EXPECT_EQ(ReadBytes(received), "abc");
    EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "abc");
    // A PDF queue is ready when its program is there.
    Use("queue-pdf:" + queue);
    EXPECT_EQ(host::PrinterPortStatus(0), host::kPrinterReady);
    EXPECT_EQ(host::PrinterPortProblem(0), "");
    Use("queue-pdf:no-such-spooler-program");
    EXPECT_EQ(host::PrinterPortStatus(0), host::kPrinterTimeOut);
    EXPECT_EQ(host::PrinterPortProblem(0), "cannot start no-such-spooler-program: no such program");
}

}  // namespace
