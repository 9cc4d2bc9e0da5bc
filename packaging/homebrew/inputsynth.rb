# Homebrew formula for inputsynth. The release tarball's address and checksum are filled in
# when a release is made; the macOS workflow (.github/workflows/macos.yml) builds, installs and
# tests the formula from a tarball of the checkout instead.
class Inputsynth < Formula
  include Language::Python::Shebang

  desc "Headless synthesiser of mouse, scroll and keyboard events"
  homepage "https://example.org/inputsynth"
  url "https://example.org/inputsynth/inputsynth-0.1.0.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  license "MIT"

  depends_on "cmake" => :build
  depends_on "pkgconf" => :build
  depends_on "python@3.12"
  depends_on "utf8proc"

  def install
    # The client goes where the formula's Python finds it; the runner finds it from there too.
    site = Language::Python.site_packages("python3.12")
    # Homebrew's own utf8proc, which the formula depends on: a build fetches nothing.
    system "cmake", "-S", ".", "-B", "build", "-DINPUTSYNTH_TESTS=OFF",
           "-DINPUTSYNTH_SYSTEM_UTF8PROC=ON", "-DINPUTSYNTH_PYTHON_DIR=#{site}", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
    rewrite_shebang detected_python_shebang, bin/"inputsynth-run"
  end

  test do
    # Empty input: the start-up steps and exit status 0, with no event posted.
    pipe_output(bin/"inputsynth", "", 0)
    assert_match version.to_s, shell_output("#{bin}/inputsynth-run --version")
    assert_match version.to_s, shell_output("#{bin}/inputsynth-record --version")
    pipe_output("#{bin}/inputsynth-run --program #{bin}/inputsynth", "# nothing to do\n", 0)
    system Formula["python@3.12"].opt_bin/"python3.12", "-c", "import inputsynth"
  end
end
