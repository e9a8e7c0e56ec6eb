/*
 * Trains a calibration from named rectangles on a spectral image. CollectTrainingSet checks the
 * classes, axis and rectangles, keeps each covered pixel once, refuses a pixel claimed by two
 * classes, and resamples every spectrum onto the even axis. FitCalibration pretreats those lines
 * and fits either linear discriminants on the lines (kKq) or on PLS scores (kEv), or one shrunk
 * Gaussian per class on PLS scores (kEv2). TrainEngine runs the two in that order and counts the
 * pixels per class.
 */
#include "plastic/engine_trainer.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <map>

#include "colour/resample.h"
#include "plastic/engine_axis.h"
#include "plastic/engine_model.h"
#include "plastic/prediction_engine.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// These are the components asked of SIMPLS for kEv and kEv2, and kEv2's derivative window;
// FitCalibration may use fewer components.
constexpr int kEvComponents = 8;
constexpr int kEv2Components = 10;
constexpr int kEv2DerivativeWindow = 9;
constexpr double kLdaRidge = 1e-3;      // of the mean variance, added to the pooled covariance
constexpr double kScoreRidge = 1e-6;    // likewise on the PLS scores
constexpr double kQdaShrinkage = 0.1;   // share of the pooled covariance in each class's own

// Callers that return optionals pair it with the comma operator, so one statement both reports the
// reason and returns nullopt.
bool Fail(std::string* error, std::string why) {
  if (error != nullptr) *error = std::move(why);
  return false;
}

// The copy is row-major: value (r, c) lands at r * cols + c, the layout EngineModel::Scores reads
// for coefficients, projections and factors.
DenseMatrix ToDense(const MatrixXd& m) {
  DenseMatrix d;
  d.rows = static_cast<std::int32_t>(m.rows());
  d.cols = static_cast<std::int32_t>(m.cols());
  d.values.resize(static_cast<std::size_t>(m.size()));
  for (Eigen::Index r = 0; r < m.rows(); ++r)
    for (Eigen::Index c = 0; c < m.cols(); ++c)
      d.values[static_cast<std::size_t>(r * m.cols() + c)] = m(r, c);
  return d;
}

std::vector<double> ToVector(const VectorXd& v) { return std::vector<double>(v.data(), v.data() + v.size()); }

// Adds ridge * (mean diagonal) + a tiny floor to the diagonal, so that a covariance of collinear features (SNV
// makes every line sum to 0) can be inverted.
void Regularise(MatrixXd& cov, double ridge) {
  // The ridge scales with the mean variance, so it is the same share whatever the units; the 1e-12
  // keeps the diagonal positive even when every variance is 0.
  const double meanVariance = cov.trace() / static_cast<double>(cov.rows());
  cov.diagonal().array() += ridge * meanVariance + 1e-12;
}

// Class means (rows) of the rows of `x`.
MatrixXd ClassMeans(const RowMatrix& x, const std::vector<std::int32_t>& labels, int classes,
                    std::vector<double>& counts) {
  MatrixXd means = MatrixXd::Zero(classes, x.cols());
  counts.assign(static_cast<std::size_t>(classes), 0.0);
  for (Eigen::Index i = 0; i < x.rows(); ++i) {
    means.row(labels[static_cast<std::size_t>(i)]) += x.row(i);
    counts[static_cast<std::size_t>(labels[static_cast<std::size_t>(i)])] += 1.0;
  }
  for (int k = 0; k < classes; ++k) means.row(k) /= counts[static_cast<std::size_t>(k)];
  return means;
}

// Pooled within-class covariance.
MatrixXd PooledCovariance(const RowMatrix& x, const std::vector<std::int32_t>& labels, const MatrixXd& means) {
  RowMatrix d = x;
  for (Eigen::Index i = 0; i < d.rows(); ++i) d.row(i) -= means.row(labels[static_cast<std::size_t>(i)]);
  // The degrees of freedom are rows minus classes, at least 1; for example, 100 rows of 3 classes
  // divide by 97.
  const double dof = std::max<double>(1.0, static_cast<double>(x.rows() - means.rows()));
  return (d.transpose() * d) / dof;
}

// Linear discriminants of Gaussian classes with one covariance and equal priors.
void LinearDiscriminants(const MatrixXd& means, MatrixXd cov, double ridge, Calibration& c) {
  Regularise(cov, ridge);
  // Row k of coef is Σ⁻¹ m_k, so the score of z is m_k Σ⁻¹ z - ½ m_k Σ⁻¹ m_k - log C. This is the
  // Gaussian log-density with shared covariance and equal priors, less the terms that are equal
  // for all classes.
  const Eigen::LLT<MatrixXd> llt(cov);
  const MatrixXd coef = llt.solve(means.transpose()).transpose();  // classes x D
  const double logPrior = -std::log(static_cast<double>(means.rows()));
  VectorXd intercepts(means.rows());
  for (Eigen::Index k = 0; k < means.rows(); ++k) intercepts(k) = -0.5 * means.row(k).dot(coef.row(k)) + logPrior;
  c.quadratic = false;
  c.coefficients = ToDense(coef);
  c.intercepts = ToVector(intercepts);
}

// SIMPLS (de Jong, 1993) on centred x and class indicators: the weights R with scores T = x R.
MatrixXd Simpls(const RowMatrix& x, const std::vector<std::int32_t>& labels, int classes, int components) {
  const Eigen::Index n = x.rows(), p = x.cols();
  // The response is the centred one-hot class indicators, and s starts as the cross-product of x
  // and y.
  MatrixXd y = MatrixXd::Zero(n, classes);
  for (Eigen::Index i = 0; i < n; ++i) y(i, labels[static_cast<std::size_t>(i)]) = 1.0;
  y.rowwise() -= y.colwise().mean();
  MatrixXd s = x.transpose() * y;  // p x classes
  MatrixXd r(p, 0), v(p, 0);
  for (int a = 0; a < components; ++a) {
    // Eigen sorts eigenvalues ascending, so the last column is the dominant eigenvector; s·q is
    // the direction in x that covaries most with the classes.
    const Eigen::SelfAdjointEigenSolver<MatrixXd> eig(s.transpose() * s);
    const VectorXd q = eig.eigenvectors().col(classes - 1);
    VectorXd ra = s * q;
    VectorXd t = x * ra;
    const double norm = t.norm();
    // A score vector of near-zero length means no variance is left in that direction. The loop
    // then stops, so fewer components, possibly none, are returned.
    if (!(norm > 1e-10 * std::sqrt(static_cast<double>(n)))) break;
    ra /= norm;
    t /= norm;
    // A fixed sign, so that the same data always give the same weights.
    Eigen::Index big = 0;
    ra.cwiseAbs().maxCoeff(&big);
    if (ra(big) < 0) {
      ra = -ra;
      t = -t;
    }
    VectorXd pa = x.transpose() * t;
    VectorXd va = pa;
    // The loading is made orthogonal to the earlier ones, and s is deflated along it, so the next
    // component looks for covariance not yet explained.
    if (v.cols() > 0) va -= v * (v.transpose() * pa);
    const double vn = va.norm();
    if (!(vn > 0.0)) break;
    va /= vn;
    s -= va * (va.transpose() * s);
    r.conservativeResize(Eigen::NoChange, r.cols() + 1);
    r.col(r.cols() - 1) = ra;
    v.conservativeResize(Eigen::NoChange, v.cols() + 1);
    v.col(v.cols() - 1) = va;
  }
  return r;
}

std::string Components(Eigen::Index a) { return std::to_string(a) + (a == 1 ? " component" : " components"); }

}  // namespace

std::optional<TrainingSet> CollectTrainingSet(const SpectralImage& image, const TrainingRequest& request,
                                              std::string* error) {
  TrainingSet set;
  std::map<std::string, std::int32_t> classOf;
  for (const TrainingRegion& r : request.regions) {
    // Classes are numbered in the order their names first appear, and rectangles that repeat a
    // name share one class.
    if (classOf.emplace(r.name, static_cast<std::int32_t>(set.classes.size())).second) set.classes.push_back(r.name);
  }
  if (set.classes.size() < 2) return Fail(error, "At least 2 classes are needed to train an engine."), std::nullopt;
  if (set.classes.size() > static_cast<std::size_t>(kMaxEngineClasses))
    return Fail(error, "At most " + std::to_string(kMaxEngineClasses) + " classes can be trained."), std::nullopt;
  if (image.isLab()) return Fail(error, "An L*a*b* image has no spectra to train on."), std::nullopt;

  std::string why;
  const auto length = EvenAxisLength(request.axisFirst, request.axisLast, request.axisStep, &why);
  if (!length) return Fail(error, "The axis is refused: " + why), std::nullopt;
  set.axis.resize(static_cast<std::size_t>(*length));
  for (std::int32_t i = 0; i < *length; ++i)
    set.axis[static_cast<std::size_t>(i)] = EvenAxisPoint(i, request.axisFirst, request.axisStep);
  std::vector<double> wavelengths;
  for (const BandRecord& b : image.bandTable()) wavelengths.push_back(b.wavelength);
  // A non-empty text from EngineAxisCoverageProblem refuses the axis against the image's band
  // wavelengths. The Akima grid built next maps each spectrum onto set.axis.
  if (std::string problem = EngineAxisCoverageProblem(wavelengths, set.axis); !problem.empty())
    return Fail(error, problem), std::nullopt;
  const auto grid = AkimaGrid::Make(wavelengths, set.axis, &why);
  if (!grid) return Fail(error, std::string(kSplineRejectedPrefix) + why), std::nullopt;

  // The pixels: each at most once per class, never in two classes.
  const std::int64_t samples = image.samples(), lines = image.lines();
  std::int64_t area = 0;
  for (const TrainingRegion& r : request.regions) {
    const std::string rect = r.name + ":" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," +
                             std::to_string(r.x1) + "," + std::to_string(r.y1);
    if (r.x1 < r.x0 || r.y1 < r.y0)
      return Fail(error, "The rectangle " + rect + " has its corners the wrong way round."), std::nullopt;
    if (r.x0 < 0 || r.y0 < 0 || r.x1 >= samples || r.y1 >= lines)
      return Fail(error, "The rectangle " + rect + " reaches outside the image (" + std::to_string(samples) + " x " +
                             std::to_string(lines) + " pixels)."),
             std::nullopt;
    // Overlapping rectangles are counted twice here, so the cap on area times axis length applies
    // to a bound on the pixels finally kept.
    area += (static_cast<std::int64_t>(r.x1) - r.x0 + 1) * (static_cast<std::int64_t>(r.y1) - r.y0 + 1);
    if (area * *length > kMaxTrainingValues)
      return Fail(error, "The rectangles hold too many pixels to train on."), std::nullopt;
  }
  // A pixel is keyed as l * samples + s, so sorting puts the pixels in image order, line by line.
  std::vector<std::pair<std::int64_t, std::int32_t>> pixels;  // (pixel, class)
  pixels.reserve(static_cast<std::size_t>(area));
  for (const TrainingRegion& r : request.regions) {
    const std::int32_t k = classOf[r.name];
    for (std::int64_t l = r.y0; l <= r.y1; ++l)
      for (std::int64_t s = r.x0; s <= r.x1; ++s) pixels.emplace_back(l * samples + s, k);
  }
  std::sort(pixels.begin(), pixels.end());
  // unique on (pixel, class) drops a pixel repeated within one class. Any equal pixels left after
  // that sit side by side with two different classes.
  pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  for (std::size_t i = 1; i < pixels.size(); ++i)
    if (pixels[i].first == pixels[i - 1].first) {
      const std::int64_t p = pixels[i].first;
      return Fail(error, "The pixel " + std::to_string(p % samples) + ", " + std::to_string(p / samples) +
                             " lies in rectangles of two classes, " + set.classes[pixels[i - 1].second] + " and " +
                             set.classes[pixels[i].second] + "."),
             std::nullopt;
    }
  // Rows in class order, pixels in image order within a class.
  std::stable_sort(pixels.begin(), pixels.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

  const std::size_t len = set.axis.size();
  set.lines.resize(pixels.size() * len);
  set.labels.resize(pixels.size());
  std::vector<float> spectrum(static_cast<std::size_t>(image.bands()));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int s = static_cast<int>(pixels[i].first % samples), l = static_cast<int>(pixels[i].first / samples);
    bool overRange = false;
    // Each spectrum is read at the image's bands and resampled directly into row i of set.lines. A
    // failed read or resample refuses the whole set.
    if (!image.ReadSpectrum(s, l, spectrum, overRange) ||
        !grid->Resample(spectrum, std::span<double>(set.lines.data() + i * len, len)))
      return Fail(error, "The pixel " + std::to_string(s) + ", " + std::to_string(l) + " cannot be read."),
             std::nullopt;
    set.labels[i] = pixels[i].second;
  }
  return set;
}

std::optional<Calibration> FitCalibration(CalibrationFamily family, const TrainingSet& set, std::string* error) {
  const int classes = static_cast<int>(set.classes.size());
  const Eigen::Index n = static_cast<Eigen::Index>(set.labels.size());
  const Eigen::Index p = static_cast<Eigen::Index>(set.axis.size());
  if (classes < 2) return Fail(error, "At least 2 classes are needed to train an engine."), std::nullopt;
  // n must exceed classes so that the pooled covariance's degrees of freedom, n - classes, are
  // positive.
  if (n <= classes) return Fail(error, "More training pixels than classes are needed."), std::nullopt;

  Calibration c;
  c.family = family;
  c.axis = set.axis;
  c.classNames = set.classes;
  c.snv = true;
  // Only kEv2 uses the derivative, and only when the axis has at least as many points as the
  // window; otherwise Pretreat applies SNV alone.
  c.derivativeWindow = family == CalibrationFamily::kEv2 && p >= kEv2DerivativeWindow ? kEv2DerivativeWindow : 0;

  // Pre-treated lines.
  RowMatrix x(n, p);
  std::vector<double> scratch;
  for (Eigen::Index i = 0; i < n; ++i) {
    const std::span<const double> line(set.lines.data() + i * p, static_cast<std::size_t>(p));
    Pretreat(c, line, std::span<double>(x.row(i).data(), static_cast<std::size_t>(p)), scratch);
  }
  std::vector<double> counts;

  if (family == CalibrationFamily::kKq) {
    const MatrixXd means = ClassMeans(x, set.labels, classes, counts);
    // kKq fits on the full pretreated lines and stores no projection, so Scores uses the lines
    // themselves as features.
    LinearDiscriminants(means, PooledCovariance(x, set.labels, means), kLdaRidge, c);
    c.model = "SNV + linear discriminant analysis";
  } else {
    const VectorXd centre = x.colwise().mean();
    RowMatrix xc = x.rowwise() - centre.transpose();
    const int wanted = family == CalibrationFamily::kEv ? kEvComponents : kEv2Components;
    // Components are capped at p - 1 and n - 1; for example, kEv with 5 axis points and 100 pixels
    // asks for 4.
    const int components = static_cast<int>(std::min<Eigen::Index>({wanted, p - 1, n - 1}));
    const MatrixXd r = Simpls(xc, set.labels, classes, std::max(components, 1));
    if (r.cols() == 0) return Fail(error, "The training pixels do not vary."), std::nullopt;
    // t holds the training scores that the class means and covariances are fitted on, matching z
    // in EngineModel::Scores.
    const RowMatrix t = xc * r;
    c.centre = ToVector(centre);
    c.projection = ToDense(r);
    const MatrixXd means = ClassMeans(t, set.labels, classes, counts);
    const MatrixXd pooled = PooledCovariance(t, set.labels, means);
    if (family == CalibrationFamily::kEv) {
      LinearDiscriminants(means, pooled, kScoreRidge, c);
      c.model = "SNV + PLS-DA (" + Components(r.cols()) + "), Gaussian classes of shared covariance on the scores";
    } else {
      c.quadratic = true;
      const double logPrior = -std::log(static_cast<double>(classes));
      for (int k = 0; k < classes; ++k) {
        const Eigen::Index d = t.cols();
        MatrixXd own = MatrixXd::Zero(d, d);
        for (Eigen::Index i = 0; i < n; ++i)
          if (set.labels[static_cast<std::size_t>(i)] == k) {
            const VectorXd dev = (t.row(i) - means.row(k)).transpose();
            own += dev * dev.transpose();
          }
        const double nk = counts[static_cast<std::size_t>(k)];
        // Each class covariance is its own scatter shrunk 10% towards the pooled one. A one-pixel
        // class has no scatter, so it takes the pooled covariance alone.
        const double alpha = nk >= 2.0 ? kQdaShrinkage : 1.0;
        MatrixXd cov = (1.0 - alpha) * (own / std::max(1.0, nk - 1.0)) + alpha * pooled;
        Regularise(cov, kScoreRidge);
        const Eigen::LLT<MatrixXd> llt(cov);
        const MatrixXd lower = llt.matrixL();
        // With cov = L Lᵀ, factor = L⁻¹, so the squared norm of factor·d is dᵀ cov⁻¹ d. The
        // constant, minus the sum of log L_ii, equals minus half of log det cov.
        const MatrixXd factor = lower.triangularView<Eigen::Lower>().solve(MatrixXd::Identity(d, d));
        QuadraticClass q;
        q.mean = ToVector(means.row(k).transpose());
        q.factor = ToDense(factor);
        q.constant = -lower.diagonal().array().log().sum() + logPrior;
        c.perClass.push_back(std::move(q));
      }
      c.model = (c.derivativeWindow > 0
                     ? "SNV + Savitzky-Golay derivative (" + std::to_string(c.derivativeWindow) + " points)"
                     : std::string("SNV")) +
                " + PLS-DA (" + Components(r.cols()) + "), one Gaussian per class on the scores";
    }
  }
  // Any non-empty text from CalibrationProblem refuses the fitted calibration rather than
  // returning it.
  if (std::string problem = CalibrationProblem(c); !problem.empty())
    return Fail(error, "The training gave no usable model: " + problem), std::nullopt;
  return c;
}

std::optional<TrainingResult> TrainEngine(const SpectralImage& image, const TrainingRequest& request,
                                          std::string* error) {
  auto set = CollectTrainingSet(image, request, error);
  if (!set) return std::nullopt;
  auto calibration = FitCalibration(request.family, *set, error);
  if (!calibration) return std::nullopt;
  TrainingResult result;
  result.classes = set->classes;
  result.pixels.assign(set->classes.size(), 0);
  // The per-class counts come from the labels, taken after pixels repeated within a class were
  // removed.
  for (const std::int32_t k : set->labels) ++result.pixels[static_cast<std::size_t>(k)];
  result.calibration = std::move(*calibration);
  return result;
}

}  // namespace orv
