# Homebrew formula for inputsynth. A release's address and checksum are written in by
# packaging/homebrew/fill; the macOS workflow (.github/workflows/macos.yml) fills them with a
# tarball of the checkout, then builds, installs and tests the formula.
class Inputsynth < Formula
  desc "Headless synthesiser of mouse, scroll and keyboard events"
  homepage "https://example.org/inputsynth"
  url "https://example.org/inputsynth/inputsynth-0.1.0.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  license "MIT"
  head "https://example.org/inputsynth.git", branch: "main"

  depends_on "cmake" => :build
  depends_on "python@3.12"

  # The utf8proc release every build uses (the one Debian 12 ships), so that text breaks into
  # the same characters as in the default build; Homebrew's own is newer and joins more.
  resource "utf8proc" do
    url "https://github.com/JuliaStrings/utf8proc/archive/refs/tags/v2.8.0.tar.gz"
    sha256 "a0a60a79fe6f6d54e7d411facbfcc867a6e198608f2cd992490e46f04b1bcecc"
  end

  def install
    (buildpath/"utf8proc").install resource("utf8proc")
    python = Formula["python@3.12"].opt_bin/"python3.12"
    # The runner starts with the formula's Python, and the client goes where that one looks
    # under the prefix (lib/python3.12/site-packages, which Homebrew links into its own).
    system "cmake", "-S", ".", "-B", "build", "-DINPUTSYNTH_TESTS=OFF",
           "-DFETCHCONTENT_SOURCE_DIR_UTF8PROC=#{buildpath}/utf8proc",
           "-DINPUTSYNTH_PYTHON=#{python}", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    # The program itself would ask for Accessibility trust with the system's prompt: the
    # runner and the client drive a stand-in that records what it is sent instead.
    assert_predicate bin/"inputsynth", :executable?
    assert_match version.to_s, shell_output("#{bin}/inputsynth-run --version")
    (testpath/"program").write "#!/bin/sh\nexec cat > \"$0.log\"\n"
    chmod 0755, testpath/"program"
    pipe_output("#{bin}/inputsynth-run --program #{testpath}/program", "move 1 2\nclick\n", 0)
    assert_equal "m 1 2\nd 0\nu 0\n", (testpath/"program.log").read
    system Formula["python@3.12"].opt_bin/"python3.12", "-c",
           "import inputsynth; assert inputsynth.keycode('KP_Enter') == 76"
    assert_match version.to_s, shell_output("#{bin}/inputsynth-record --version")
  end
end
