// What the plastic classification window shows of one classified image, and the steps that change it: the
// statistics from the counts of the classification, blob analysis, and the statistics from the class picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plastic/blobs.h"
#include "plastic/cumulative.h"
#include "plastic/plastic_stats.h"

namespace orv {

class PlasticViewModel {
 public:
  // A fresh classification: the picture's classes, counts per class, engine class names and the engine values
  // per class (in pixel order). The values have not been mirrored yet.
  void SetClassification(ClassMap picture, std::vector<std::int64_t> counts, std::vector<std::string> classNames,
                         std::vector<std::vector<double>> classValues);
  void SetSample(std::string sampleName, double areaPerPixel) {
    sampleName_ = std::move(sampleName);
    areaPerPixel_ = areaPerPixel;
  }

  // The statistics of the counts handed over (configNames: the plastic names of the system configuration).
  void UpdateStats(const std::vector<std::string>& configNames);
  // The statistics with the counts taken from the picture: every classified pixel counts for its class, and the
  // total is the number of classified pixels.
  void UpdateStatsCorrected(const std::vector<std::string>& configNames);
  // Relabels the picture by blobs ("Correct Border"), then UpdateStatsCorrected.
  void BlobAnalysisAndUpdate(const std::vector<std::string>& configNames);
  // The sample's row of the cumulative results (class 0 PP, class 1 PE) from the last statistics.
  void AddSampleTo(CumulativeResults& cumulative) const;

  int classCount() const { return static_cast<int>(classNames_.size()); }
  const ClassMap& picture() const { return picture_; }
  const std::string& sampleName() const { return sampleName_; }
  double areaPerPixel() const { return areaPerPixel_; }
  const std::vector<std::int64_t>& counts() const { return counts_; }
  const std::vector<std::string>& classNames() const { return classNames_; }
  const std::vector<std::vector<double>>& classValues() const { return classValues_; }
  bool valuesConverted() const { return valuesConverted_; }
  const PlasticStatistics& stats() const { return stats_; }
  const std::array<std::int64_t, kConfidenceBins>& histogram() const { return histogram_; }
  // The blobs of the last blob analysis (empty before one).
  const BlobAnalysis& blobs() const { return blobs_; }
  bool blobAnalysisDone() const { return blobAnalysisDone_; }

 private:
  void Update(const std::vector<std::string>& configNames, bool corrected);

  ClassMap picture_;
  std::string sampleName_;
  double areaPerPixel_ = 0.0;
  std::vector<std::int64_t> counts_;
  std::vector<std::string> classNames_;
  std::vector<std::vector<double>> classValues_;
  bool valuesConverted_ = false;
  PlasticStatistics stats_;
  std::array<std::int64_t, kConfidenceBins> histogram_{};
  BlobAnalysis blobs_;
  bool blobAnalysisDone_ = false;
};

}  // namespace orv
