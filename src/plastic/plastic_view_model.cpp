/*
 * Implements the view model's steps. SetClassification stores a new image's classes, counts, names
 * and values and clears every derived result. The update paths then rebuild the statistics and the
 * confidence histogram through one private Update, and they differ only in where the counts come
 * from.
 */
#include "plastic/plastic_view_model.h"

namespace orv {

void PlasticViewModel::SetClassification(ClassMap picture, std::vector<std::int64_t> counts,
                                         std::vector<std::string> classNames,
                                         std::vector<std::vector<double>> classValues) {
  picture_ = std::move(picture);
  counts_ = std::move(counts);
  classNames_ = std::move(classNames);
  classValues_ = std::move(classValues);
  // Counts and values are padded or cut to the number of class names, so the statistics and the
  // histogram can index them per class without going out of range.
  counts_.resize(classNames_.size(), 0);
  classValues_.resize(classNames_.size());
  valuesConverted_ = false;
  stats_ = {};
  histogram_ = {};
  blobs_ = {};
  blobAnalysisDone_ = false;
}

void PlasticViewModel::Update(const std::vector<std::string>& configNames, bool corrected) {
  classNames_ = ResolveClassNames(classNames_, configNames);
  stats_ = ComputePlasticStatistics(counts_, classNames_, areaPerPixel_, corrected);
  // MirrorClassZero's flag is reset only by SetClassification, so a second update never mirrors
  // class 0's values back.
  MirrorClassZero(classValues_, valuesConverted_);
  histogram_ = ConfidenceHistogram(classValues_);
}

void PlasticViewModel::UpdateStats(const std::vector<std::string>& configNames) { Update(configNames, false); }

void PlasticViewModel::UpdateStatsCorrected(const std::vector<std::string>& configNames) {
  counts_ = picture_.Counts(classCount());
  Update(configNames, true);
}

void PlasticViewModel::BlobAnalysisAndUpdate(const std::vector<std::string>& configNames) {
  blobs_ = AnalyseBlobs(picture_, classCount());
  blobAnalysisDone_ = true;
  UpdateStatsCorrected(configNames);
}

void PlasticViewModel::AddSampleTo(CumulativeResults& cumulative) const {
  auto at = [](const auto& v, std::size_t i) { return i < v.size() ? v[i] : decltype(v[0] + v[0]){}; };
  cumulative.AddSample(sampleName_, at(stats_.counts, 0), at(stats_.area, 1), at(stats_.area, 0),
                       at(stats_.counts, 1), at(stats_.percent, 1), at(stats_.percent, 0));
}

}  // namespace orv
