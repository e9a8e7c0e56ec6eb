#!/usr/bin/env python3
"""Held-out accuracy of scikit-learn's LDA and PLS-DA on the pixels bench_plastic_accuracy wrote.

    plastic_accuracy_sklearn.py TRAIN.csv TEST.csv

Each CSV line: class, then the spectral line (121 reflectances on 1000..1600 nm). Prints one line per model,
"name accuracy right total": LDA (LinearDiscriminantAnalysis, default svd solver) and PLS-DA (PLSRegression on
the one-hot classes, 8 components, the class of the largest prediction), each on the lines as they are and on
their SNV.
"""
import sys

import numpy as np
from sklearn.cross_decomposition import PLSRegression
from sklearn.discriminant_analysis import LinearDiscriminantAnalysis


def load(path):
    data = np.loadtxt(path, delimiter=",")
    return data[:, 1:], data[:, 0].astype(int)


def snv(x):
    sd = x.std(axis=1, keepdims=True)
    sd[sd == 0] = 1.0
    return (x - x.mean(axis=1, keepdims=True)) / sd


def main():
    xtr, ytr = load(sys.argv[1])
    xte, yte = load(sys.argv[2])
    classes = np.unique(ytr)
    for name, pre in (("", lambda x: x), ("snv-", snv)):
        a, b = pre(xtr), pre(xte)
        lda = LinearDiscriminantAnalysis().fit(a, ytr)
        right = int((lda.predict(b) == yte).sum())
        print(f"{name}lda {right / len(yte):.6f} {right} {len(yte)}")
        onehot = (ytr[:, None] == classes[None, :]).astype(float)
        pls = PLSRegression(n_components=8).fit(a, onehot)
        pred = classes[np.argmax(pls.predict(b), axis=1)]
        right = int((pred == yte).sum())
        print(f"{name}plsda {right / len(yte):.6f} {right} {len(yte)}")


if __name__ == "__main__":
    main()
