"""The same grids on the four engines — the local process pool, threads, a
Dask cluster (real scheduler and worker processes on the loopback) and MPI
ranks under mpiexec — give the same HDF5 contents, point for point: the
library's doubles when the workers compute in-process, the 8 digits of the
program's tables when they run the program."""

import logging
import os
import subprocess
import sys

import distributed
import pytest

import kelvarn
from gridtools import (
    LATIN,
    PACKAGE_PARENT,
    PRODUCT,
    assert_points_equal_single_runs,
    assert_same_contents,
    cli,
    counting_program,
    runs,
    write_definition,
)

GRIDS = {"product": (PRODUCT, 9), "latin": (LATIN, 5)}


@pytest.fixture(scope="module")
def local(tmp_path_factory, kelvarn_program):
    """The definitions and the files the local pool makes of them, computed
    by the library (name) and by the program (name + "-program")."""
    directory = tmp_path_factory.mktemp("local")
    made = {}
    for name, (text, _) in GRIDS.items():
        definition = write_definition(directory, text, name + ".toml")
        for engine, suffix in (("library", ""), ("program", "-program")):
            made[name + suffix] = (
                definition,
                kelvarn.grid(
                    definition, directory / (name + suffix + ".h5"), progress=False, engine=engine
                ).path,
            )
    for name in ("product", "product-program"):
        assert_points_equal_single_runs(kelvarn.GridResult.load(made[name][1]))
    return made


@pytest.mark.parametrize("name", list(GRIDS))
def test_threads_and_the_program_give_the_files_of_the_local_pool(tmp_path, local, name):
    definition, reference = local[name]
    kelvarn.grid(definition, tmp_path / "threads.h5", "threads", workers=2, progress=False)
    assert_same_contents(tmp_path / "threads.h5", reference)
    kelvarn.grid(
        definition, tmp_path / "program.h5", "threads", workers=2, progress=False, engine="program"
    )
    assert_same_contents(tmp_path / "program.h5", local[name + "-program"][1])
    done = cli("grid", definition, "-o", tmp_path / "cli.h5", "--threads", "--workers", "2")
    assert done.returncode == 0, done.stderr
    assert_same_contents(tmp_path / "cli.h5", reference)


# tornado, under distributed, asks for an event loop the old way
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_a_dask_cluster_gives_the_files_of_the_local_pool(
    tmp_path, local, kelvarn_program, monkeypatch
):
    script, log = counting_program(tmp_path, kelvarn_program)
    monkeypatch.setenv("KELVARN_BIN", str(script))  # the workers start with it
    monkeypatch.setenv("PYTHONPATH", PACKAGE_PARENT)
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=logging.ERROR,
    ) as cluster:
        definition, reference = local["product"]
        # the workers compute in-process
        done = cli(
            "grid", definition, "-o", tmp_path / "product.h5", "--dask", cluster.scheduler_address
        )
        assert done.returncode == 0, done.stderr
        assert_same_contents(tmp_path / "product.h5", reference)
        before = runs(log)

        # the workers run the program, each point once
        definition, reference = local["latin-program"]
        with distributed.Client(cluster) as client:
            kelvarn.grid(
                definition, tmp_path / "latin.h5", client, progress=False, engine="program"
            )
            assert_same_contents(tmp_path / "latin.h5", reference)
            assert sorted((runs(log) - before).values()) == [1] * 5

            # A point that kills each worker it runs on: Dask gives it up after
            # its own retries, the rest of the grid is recorded. A point that
            # happened to wait on a worker as it died is counted against its
            # retries too (Dask's rule, not kelvarn's): it may be given up
            # with the killer, and is then left not computed as well, for the
            # next run of the grid, never recorded as failed.
            counting_program(
                tmp_path,
                kelvarn_program,
                extra="grep -q '^omega_b = 0.05$' cosm_p.in && "
                "grep -q '^F_H = 1.0$' fudge_factors.in && kill -9 $PPID",
            )
            with pytest.raises(
                kelvarn.GridIncomplete,
                match="points? not computed: a worker was lost .KilledWorker",
            ) as lost:
                kelvarn.grid(
                    local["product"][0],
                    tmp_path / "killed.h5",
                    client,
                    progress=False,
                    engine="program",
                )
    result = kelvarn.GridResult.load(tmp_path / "killed.h5")
    not_computed = [i for i, status in enumerate(result.status) if status == -1]
    assert str(lost.value).startswith("%d point" % len(not_computed))
    assert any(result.point(i)["omega_b"] == 0.05 for i in not_computed)
    reference = kelvarn.GridResult.load(local["product"][1])
    assert all(
        result.status[i] == reference.status[i] for i in range(result.size) if i not in not_computed
    )


def test_mpi_ranks_give_the_files_of_the_local_pool(tmp_path, local, kelvarn_program):
    script, log = counting_program(tmp_path, kelvarn_program)
    as_root = ["--allow-run-as-root"] if os.geteuid() == 0 else []
    # the product computed in-process on the ranks, the latin grid by the program
    for name, engine in (("product", "library"), ("latin", "program")):
        definition, reference = local[name if engine == "library" else name + "-program"]
        before = log.read_text().splitlines() if log.exists() else []
        output = tmp_path / (name + ".h5")
        done = subprocess.run(
            [
                "mpiexec",
                "-n",
                "3",
                "--oversubscribe",
                *as_root,
                sys.executable,
                "-m",
                "mpi4py.futures",
                "-m",
                "kelvarn",
                "grid",
                definition,
                "-o",
                output,
                "--engine",
                engine,
            ],
            env=dict(os.environ, PYTHONPATH=PACKAGE_PARENT, KELVARN_BIN=str(script)),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            universal_newlines=True,
            timeout=300,
        )
        assert done.returncode == 0, done.stderr
        assert_same_contents(output, reference)
    # every point of the program ran once, on the two worker ranks; rank 0
    # only coordinates
    lines = log.read_text().splitlines()[len(before) :]
    ranks = [line.split()[1] for line in lines]
    assert len(ranks) == 5 and set(ranks) <= {"1", "2"}
    assert len({line.split()[0] for line in lines}) == 5
