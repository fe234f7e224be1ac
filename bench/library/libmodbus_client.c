/* The peer's client: libmodbus reading holding registers back to back for a given time.
 * Prints "requests/s cpu_us_per_request". */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

/* Monotonic wall time in seconds, unaffected by clock changes. */
static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* This process's user plus system CPU time in seconds. */
static double cpu(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: libmodbus_client PORT QUANTITY SECONDS\n");
        return 2;
    }
    const int quantity = atoi(argv[2]);
    const double seconds = atof(argv[3]);
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", atoi(argv[1]));
    if (!ctx || modbus_connect(ctx) < 0) {
        fprintf(stderr, "connect: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(ctx, 1);
    /* 125 registers is the most that one read-holding-registers request returns. */
    uint16_t regs[125];
    /* Warm-up results are not checked and are not counted. */
    for (int i = 0; i < 1000; ++i) /* warm-up */
        modbus_read_registers(ctx, 0, quantity, regs);
    long count = 0;
    const double c0 = cpu(), t0 = now();
    double t = t0;
    /* The clock is read only after each batch of 100 requests, so the run can overshoot SECONDS by
       up to one batch; the rate uses the measured t. */
    while (t - t0 < seconds) {
        for (int i = 0; i < 100; ++i) {
            /* The server holds each register's own address, so a read of QUANTITY registers from 0
               must end with QUANTITY - 1. */
            if (modbus_read_registers(ctx, 0, quantity, regs) != quantity ||
                regs[quantity - 1] != quantity - 1) {
                fprintf(stderr, "read failed: %s\n", modbus_strerror(errno));
                return 1;
            }
        }
        count += 100;
        t = now();
    }
    const double c1 = cpu();
    /* For example, 200000 requests in 10 s with 4 s of CPU print "20000 20.00". */
    printf("%.0f %.2f\n", count / (t - t0), (c1 - c0) * 1e6 / count);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
